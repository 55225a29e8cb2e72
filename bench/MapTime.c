/* Starts a program and waits for its window to be mapped, the way a user sees it appear.
 *
 *   bench_map_time TITLE TIMEOUT_MS PROGRAM [ARGS...]
 *
 * Selects SubstructureNotify on the root window, forks and execs the program, and waits for the
 * MapNotify of a top-level window (or, where a window manager reparents, a child of one) whose
 * WM_NAME or _NET_WM_NAME is TITLE. Then stops the process that owns the window (_NET_WM_PID,
 * else the child), reads its peak resident memory and the processor time its threads have used,
 * kills it and prints one line:
 *
 *   <ms from fork to MapNotify> <VmHWM in KiB> <CLOCK_REALTIME at the MapNotify, s.us> <CPU ms>
 *
 * The realtime stamp lets a trace taken with `strace -ttt` be cut at the moment of mapping. The
 * processor time counts only the work done, not the waiting for a busy processor, so it is the
 * steadier figure on a shared machine.
 * Exits 1 when the window does not appear in time or the program dies first. */

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* A window can go away between its MapNotify and our look at it. */
static int IgnoreXError(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static double Milliseconds(const struct timespec* from, const struct timespec* to)
{
    return (double)(to->tv_sec - from->tv_sec) * 1e3 + (double)(to->tv_nsec - from->tv_nsec) / 1e6;
}

static int HasTitle(Display* display, Window window, const char* title)
{
    int match = 0;
    char* name = NULL;
    if (XFetchName(display, window, &name) && name)
    {
        match = strcmp(name, title) == 0;
        XFree(name);
    }
    if (!match)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* value = NULL;
        const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format,
                               &count, &after, &value) == Success &&
            value)
        {
            match = type == utf8 && strlen(title) == count && memcmp(value, title, count) == 0;
            XFree(value);
        }
    }
    return match;
}

/* The titled window itself, or one of its children when a window manager has reparented it. */
static Window FindTitled(Display* display, Window window, const char* title)
{
    if (HasTitle(display, window, title))
        return window;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == None; ++i)
            if (HasTitle(display, children[i], title))
                found = children[i];
        if (children)
            XFree(children);
    }
    return found;
}

static pid_t WindowPid(Display* display, Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = NULL;
    pid_t pid = 0;
    const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, netPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &value) == Success &&
        value)
    {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = (pid_t)(*(unsigned long*)value);
        XFree(value);
    }
    return pid;
}

static long PeakResidentKiB(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* file = fopen(path, "r");
    if (!file)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, file))
        if (sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    fclose(file);
    return kib;
}

/* Time on a processor so far, summed over the live threads (schedstat: nanoseconds). */
static double CpuMilliseconds(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    const struct dirent* entry;
    while ((entry = readdir(tasks)) != NULL)
    {
        if (entry->d_name[0] == '.')
            continue;
        char stat[320];
        snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", (int)pid, entry->d_name);
        FILE* file = fopen(stat, "r");
        unsigned long long ns = 0;
        if (file)
        {
            if (fscanf(file, "%llu", &ns) == 1)
                total += (double)ns / 1e6;
            fclose(file);
        }
    }
    closedir(tasks);
    return total;
}

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        fprintf(stderr, "usage: %s TITLE TIMEOUT_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    const int timeoutMs = atoi(argv[2]);

    Display* display = XOpenDisplay(NULL);
    if (!display)
    {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    const int xfd = ConnectionNumber(display);
    fcntl(xfd, F_SETFD, FD_CLOEXEC);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0)
    {
        perror("fork");
        return 2;
    }
    if (child == 0)
    {
        execvp(argv[3], argv + 3);
        perror(argv[3]);
        _exit(127);
    }

    Window window = None;
    struct timespec mapped = {0, 0}, mappedReal = {0, 0};
    while (window == None)
    {
        while (window == None && XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            clock_gettime(CLOCK_MONOTONIC, &mapped);
            clock_gettime(CLOCK_REALTIME, &mappedReal);
            window = FindTitled(display, event.xmap.window, title);
        }
        if (window != None)
            break;

        int status;
        if (waitpid(child, &status, WNOHANG) == child)
        {
            fprintf(stderr, "%s ended before its window \"%s\" was mapped\n", argv[3], title);
            return 1;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left = timeoutMs - Milliseconds(&start, &now);
        if (left <= 0)
        {
            fprintf(stderr, "no window \"%s\" within %d ms\n", title, timeoutMs);
            kill(child, SIGKILL);
            waitpid(child, NULL, 0);
            return 1;
        }
        struct pollfd wait = {xfd, POLLIN, 0};
        /* Short slices so that a program that dies early is noticed. */
        poll(&wait, 1, left < 50 ? (int)left + 1 : 50);
    }

    pid_t owner = WindowPid(display, window);
    if (owner <= 0)
        owner = child;
    kill(owner, SIGSTOP);
    const long peakKiB = PeakResidentKiB(owner);
    const double cpuMs = CpuMilliseconds(owner);

    kill(owner, SIGKILL);
    if (owner != child)
    {
        /* A wrapper such as strace ends by itself once its program is gone; make sure. */
        for (int i = 0; i < 200 && waitpid(child, NULL, WNOHANG) == 0; ++i)
            usleep(10000); /* cppcheck-suppress usleepCalled ; plain and enough on Linux */
        kill(child, SIGKILL);
    }
    while (waitpid(child, NULL, 0) < 0 && errno == EINTR)
        ;

    printf("%.3f %ld %ld.%06ld %.3f\n", Milliseconds(&start, &mapped), peakKiB,
           (long)mappedReal.tv_sec, mappedReal.tv_nsec / 1000, cpuMs);
    XCloseDisplay(display);
    return 0;
}
