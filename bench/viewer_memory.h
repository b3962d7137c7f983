/* The resident memory of a viewer and of the processes under it (its decode workers), in KiB.
 *
 * Two figures: the peak together, the largest sum of the resident memory of the viewer and its
 * living descendants seen by sampling (what the machine had to hold at one moment); and the sum
 * of peaks, each process's own VmHWM added up, which overstates it because the peaks of the
 * viewer and of its workers come at different moments.
 */
#ifndef VIEWER_MEMORY_H
#define VIEWER_MEMORY_H

#include <sys/types.h>

/* Forgets what earlier runs saw and watches the process tree under viewer. */
void memory_watch(pid_t viewer);

/* Adds up the resident memory of the viewer and its descendants now and keeps the largest sum.
 * Cheap enough for every poll: a statm read per process and a children read per thread. NOW_MS
 * is a monotonic clock; the viewer's thread list is read again at most every 100 ms. */
void memory_sample(double now_ms);

/* The largest sampled sum, or the viewer's own VmHWM when that is larger (a spike of the main
 * process between two samples is not lost); -1 when nothing was seen. */
long memory_peak_together_kb(void);

/* The viewer's VmHWM plus that of its direct children alive now; -1 when unknown. */
long memory_sum_of_peaks_kb(void);

#endif
