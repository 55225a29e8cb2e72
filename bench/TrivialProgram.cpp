// The floor for tarvex-cli's start-up: a C++ program that prints one line through the same
// standard library, built as tarvex-cli is.
#include <iostream>

int main()
{
    std::cout << "trivial 1.0.0\n";
    return 0;
}
