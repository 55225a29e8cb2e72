# One way to build, run and test: the same here, in the README and in CI.
BUILD := build
JOBS := $(shell nproc)

.PHONY: deps deps-test deps-all configure build run test check build-tests linux-tests screenshots \
	package bench clean memcheck sanitize fuzz lint format deps-windows windows test-windows \
	package-windows build-windows-tests wine-tests

# Targets run one at a time, even under make -j: several of them configure or build the same tree,
# and two apt-get runs cannot share dpkg's lock. Each build runs its own -j$(JOBS) inside.
.NOTPARALLEL:

# Only what each target needs is installed (scripts/install-deps.sh names the groups).
deps:
	@sh scripts/install-deps.sh run
deps-test:
	@sh scripts/install-deps.sh run test

# The tests are configured where GoogleTest and Xvfb are installed; make test requires them.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: configure
	cmake --build $(BUILD) -j$(JOBS) --target tarvex-programmer
	./$(BUILD)/tarvex-programmer

# make test: every stage below, in this order, one at a time (scripts/run-stages.sh announces
# each, times it and prints the total); the first that fails stops the run. Each stage is also a
# target of its own. make check is the quick loop: build, then the Linux tests.
TEST_STAGES := \
	"deps-all|installing" \
	"build-tests|build" \
	"linux-tests|Linux tests" \
	"memcheck|valgrind" \
	"sanitize|sanitizer build and tests" \
	"fuzz|fuzzers" \
	"build-windows-tests|Windows build" \
	"wine-tests|Wine tests"
test:
	@MAKE='$(MAKE)' sh scripts/run-stages.sh $(TEST_STAGES)

check:
	@MAKE='$(MAKE)' sh scripts/run-stages.sh "deps-test|installing" "build-tests|build" \
		"linux-tests|Linux tests"

# Everything make test installs: the tests' packages and the Windows build's.
deps-all:
	@sh scripts/install-deps.sh run test windows

build-tests: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS)

# Every test has a time limit of its own (tests/CMakeLists.txt); --timeout is the fallback. Runs
# what make build-tests built.
linux-tests:
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600 --no-tests=error
	@sh tests/support/skip-report.sh $(BUILD)/Testing/Temporary/LastTest.log

# The serial link and its buffers under valgrind: no memory error, no definite leak. The
# suppressions name only what the toolkit's libraries keep or over-read, never our code. A test's
# forked child ends with _exit, leaving its copy of the parent's threads' memory: not a leak.
MEMCHECK := valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
	--child-silent-after-fork=yes --suppressions=tests/support/toolkit-memcheck.supp
memcheck: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS) --target serial_buffers_test serial_posix_platform_test \
		serial_fake_platform_test serial_link_test
	for t in serial_buffers_test serial_posix_platform_test serial_fake_platform_test; do \
		$(MEMCHECK) $(BUILD)/tests/serial/$$t --gtest_brief=1 || exit 1; \
	done
	tests/support/with-xvfb.sh $(MEMCHECK) $(BUILD)/tests/serial/serial_link_test --gtest_brief=1

# Every test but the package's, built again with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan); any report fails. Leaks are checked in every test, GUI ones included: the
# suppressions name only memory that the desktop libraries under the toolkit keep to the end.
ASAN_BUILD := build-asan
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/toolkit-leaks.supp:print_suppressions=0
sanitize: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_SANITIZE=ON \
		-DTARVEX_BUILD_TESTS=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j$(JOBS) --timeout 600 -LE package

# libFuzzer targets (fuzz/, built with clang in build-fuzz), each for FUZZ_SECONDS from its
# committed corpus in fuzz/corpus/<target>; what they find goes to build-fuzz/corpus, a crash
# to build-fuzz/crashes and fails the run. The settings load needs a display, so all run
# under Xvfb, where GTK's critical warnings are fatal too.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS := 20
FUZZ_TARGETS := threshold_fuzz port_list_fuzz device_text_fuzz settings_load_fuzz record_line_fuzz \
	unit_label_fuzz arguments_fuzz fixture_file_fuzz
FUZZ_ENV := G_DEBUG=fatal-criticals UBSAN_OPTIONS=print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/toolkit-leaks.supp:print_suppressions=0
fuzz: deps-test
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	mkdir -p $(FUZZ_BUILD)/crashes
	for t in $(FUZZ_TARGETS); do \
		echo "fuzzing $$t for $(FUZZ_SECONDS) s"; mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
		$(FUZZ_ENV) tests/support/with-xvfb.sh $(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) \
			-timeout=10 -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t- \
			$(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t >$(FUZZ_BUILD)/$$t.log 2>&1 \
		|| { tail -n 60 $(FUZZ_BUILD)/$$t.log; exit 1; }; \
		tail -n 1 $(FUZZ_BUILD)/$$t.log; \
	done

# clang-tidy (.clang-tidy) and cppcheck over our own code; any finding fails.
lint:
	@sh scripts/install-deps.sh run lint
	sh scripts/lint.sh build-lint

# Formats every tracked C and C++ file with .clang-format.
format:
	@sh scripts/install-deps.sh lint
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

# The main window and the about box, as the README shows them.
screenshots: configure
	@sh scripts/install-deps.sh test
	cmake --build $(BUILD) --target tarvex-screenshots -j$(JOBS)
	# GL drawing of dialogs fails on a virtual X server; plain drawing looks the same.
	GDK_GL=disable XDG_CONFIG_HOME=$$(mktemp -d) tests/support/with-xvfb.sh ./$(BUILD)/tarvex-screenshots docs

# The Debian package: build/tarvex-programmer_<version>_<arch>.deb
package: build
	@sh scripts/install-deps.sh package
	cd $(BUILD) && cpack -G DEB

# Start-up, the Program operation, byte pacing, port discovery, start-up work and the record
# file, in Release, measured in one run whose conditions (machine, release, compiler, load) head
# the table, written whole to docs/BENCHMARKS.md; with a Windows build, also the .exe's start-up
# and the Program operation under Wine, and its size.
bench:
	@sh scripts/install-deps.sh run bench
	cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j$(JOBS) --target tarvex-programmer bench_minimal_frame \
		bench_map_time bench_program serial_pacing_bench port_list_bench wine_com_port \
		tarvex-cli bench_cli bench_station bench_several_ports bench_trivial bench_exec_time \
		records_bench push_bench bench_station_window tarvex-station
	@if [ -f $(WIN_BUILD)/CMakeCache.txt ]; then \
		cmake --build $(WIN_BUILD) -j$(JOBS) --target tarvex-programmer bench_minimal_frame \
			bench_program_windows; \
	else echo "bench: no Windows build in $(WIN_BUILD) (make windows): the Windows rows are skipped"; fi
	BENCH_WINDOWS_BUILD=$(CURDIR)/$(WIN_BUILD) sh bench/run-bench.sh build-bench docs/BENCHMARKS.md

# The Windows program, cross-built with MinGW-w64 against a static wxWidgets that
# scripts/build-wx-msw.sh builds once per machine into ~/.cache: build-windows/tarvex-programmer.exe
WIN_BUILD := build-windows
deps-windows:
	@sh scripts/install-deps.sh windows

windows: deps-windows
	prefix=$$(sh scripts/build-wx-msw.sh) && \
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Release -DTARVEX_WX_MSW_PREFIX="$$prefix" \
		-DTARVEX_LINUX_BUILD_DIR=$(CURDIR)/$(BUILD)
	cmake --build $(WIN_BUILD) -j$(JOBS)

# The installer and the portable zip: build-windows/tarvex-programmer-<version>-setup.exe and
# build-windows/tarvex-programmer-<version>-windows-x64.zip
package-windows: windows
	cmake --build $(WIN_BUILD) --target package-windows

# The Windows tests under Wine, one at a time (they share the session's registry and ports),
# in a Wine prefix of their own that lives for this run only. One of them installs the installer.
test-windows: build-windows-tests wine-tests

# The program, its installer, the Windows tests and the Linux side that drives them under Wine.
build-windows-tests: deps-test package-windows
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS) --target wine_driver_test
	cmake -S . -B $(WIN_BUILD) -DTARVEX_BUILD_TESTS=ON
	cmake --build $(WIN_BUILD) -j$(JOBS)

# Runs what make build-windows-tests built.
wine-tests:
	tests/windows/wine-session.sh $(CURDIR)/$(WIN_BUILD) \
		sh -c 'cd $(WIN_BUILD) && ctest --output-on-failure -j1 --no-tests=error'

# Every build tree made here; the wxWidgets build for Windows in ~/.cache stays (it takes long).
clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-bench build-lint
