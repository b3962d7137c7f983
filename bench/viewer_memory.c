#define _DEFAULT_SOURCE
#include "viewer_memory.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kMaxProcesses = 256, kMaxThreads = 4096, kThreadsEveryMs = 100 };

static pid_t viewer = -1;
static long peak_kb = -1;
static long page_kb = 4;
/* The threads of the processes in the tree as last listed: a child shows only in the children
 * file of the thread that started it, so every thread is asked, but listing them is the costly
 * part (a directory read per process) and threads come and go far less often than polls. */
static struct {
    long owner, tid;
} threads[kMaxThreads];
static int n_threads;
static double threads_listed_at;
static int threads_listed;

/* A small /proc file in one read, without stdio's buffer; its length, or -1. */
static ssize_t read_small(const char* path, char* buf, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n < 0)
        return -1;
    buf[n] = 0;
    return n;
}

static long resident_kb(long pid)
{
    char path[48], buf[160];
    long size, resident;
    snprintf(path, sizeof path, "/proc/%ld/statm", pid);
    if (read_small(path, buf, sizeof buf) < 0 || sscanf(buf, "%ld %ld", &size, &resident) != 2)
        return -1;
    return resident * page_kb;
}

static void list_threads(long pid)
{
    char path[48];
    snprintf(path, sizeof path, "/proc/%ld/task", pid);
    DIR* dir = opendir(path);
    if (!dir)
        return;
    for (struct dirent* e; n_threads < kMaxThreads && (e = readdir(dir)) != NULL;) {
        if (isdigit((unsigned char)e->d_name[0])) {
            threads[n_threads].owner = pid;
            threads[n_threads++].tid = strtol(e->d_name, NULL, 10);
        }
    }
    closedir(dir);
}

/* Appends the children of one thread to procs, each once; the new count. */
static int add_children(long pid, long tid, long* procs, int n)
{
    char path[64], buf[4096];
    snprintf(path, sizeof path, "/proc/%ld/task/%ld/children", pid, tid);
    if (read_small(path, buf, sizeof buf) <= 0)
        return n;
    for (char *p = buf, *end;; p = end) {
        const long kid = strtol(p, &end, 10);
        if (end == p)
            break;
        int seen = 0;
        for (int i = 0; i < n && !seen; i++)
            seen = procs[i] == kid;
        if (!seen && n < kMaxProcesses)
            procs[n++] = kid;
    }
    return n;
}

void memory_watch(pid_t pid)
{
    viewer = pid;
    peak_kb = -1;
    n_threads = 0;
    threads_listed = 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0)
        page_kb = page / 1024;
}

void memory_sample(double now_ms)
{
    if (viewer <= 0)
        return;
    const int relist = !threads_listed || now_ms - threads_listed_at >= kThreadsEveryMs;
    if (relist) {
        n_threads = 0;
        threads_listed = 1;
        threads_listed_at = now_ms;
    }
    long procs[kMaxProcesses];
    int n = 1;
    procs[0] = viewer;
    /* Breadth first: each process found queues its own children behind it. */
    for (int i = 0; i < n; i++) {
        if (relist)
            list_threads(procs[i]);
        int asked = 0;
        for (int t = 0; t < n_threads; t++) {
            if (threads[t].owner == procs[i]) {
                n = add_children(procs[i], threads[t].tid, procs, n);
                asked = 1;
            }
        }
        /* A process born since the last listing: its main thread until the next one. */
        if (!asked)
            n = add_children(procs[i], procs[i], procs, n);
    }
    long total = resident_kb(viewer);
    if (total < 0)
        return;
    for (int i = 1; i < n; i++) {
        const long kb = resident_kb(procs[i]);
        if (kb > 0) /* one that ended since it was listed holds nothing */
            total += kb;
    }
    if (total > peak_kb)
        peak_kb = total;
}

/* A process's peak resident memory so far (VmHWM), in KiB, and its parent; -1 when unknown. */
static long process_peak_kb(long pid, long* parent)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%ld/status", pid);
    FILE* f = fopen(path, "r");
    *parent = -1;
    if (!f)
        return -1;
    long kb = -1;
    while (fgets(line, sizeof line, f)) {
        sscanf(line, "PPid: %ld", parent);
        sscanf(line, "VmHWM: %ld", &kb);
    }
    fclose(f);
    return kb;
}

long memory_peak_together_kb(void)
{
    long parent;
    const long own = viewer > 0 ? process_peak_kb((long)viewer, &parent) : -1;
    return own > peak_kb ? own : peak_kb;
}

long memory_sum_of_peaks_kb(void)
{
    long parent;
    long kb = viewer > 0 ? process_peak_kb((long)viewer, &parent) : -1;
    if (kb < 0)
        return -1;
    DIR* proc = opendir("/proc");
    if (!proc)
        return kb;
    for (struct dirent* e; (e = readdir(proc)) != NULL;) {
        if (!isdigit((unsigned char)e->d_name[0]))
            continue;
        const long peak = process_peak_kb(strtol(e->d_name, NULL, 10), &parent);
        if (parent == (long)viewer && peak > 0)
            kb += peak;
    }
    closedir(proc);
    return kb;
}
