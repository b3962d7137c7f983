/* viewer_probe: times a picture viewer the way a user sees it, by watching the screen.
 *
 *   viewer_probe gen WIDTH HEIGHT SEED RRGGBB > picture.ppm
 *       A photo-like picture (smooth colour fields, texture, grain) whose green stays low, with a
 *       solid block of the colour RRGGBB (green high) in its centre, as binary PPM.
 *   viewer_probe run TIMEOUT_MS KEYSYM COLOURS_FILE -- COMMAND ARGS...
 *       Starts COMMAND in a process group of its own and polls the root window until the first
 *       colour of COLOURS_FILE (one RRGGBB a line, optionally followed by the keysym that steps
 *       to it instead of KEYSYM, and by how many presses of it that takes) shows as a block;
 *       then, for each further colour, waits $VIEWBENCH_DWELL_MS (default 0: a user looking at
 *       the picture first), presses the key through XTEST (several presses come
 *       $VIEWBENCH_KEY_GAP_MS apart, default 40: a key held down) and waits for that colour,
 *       timed from the first press. Prints
 *         window WIDTHxHEIGHT+X+Y      the viewer's top-level window
 *         paint MS CPU_MS              process start to the first colour on screen
 *         step INDEX MS CPU_MS         key press to the colour of picture INDEX on screen
 *         peak KB                      the peak together: the largest sum of the resident
 *                                      memory of the viewer and of every process under it (its
 *                                      decode workers) seen at one poll, or the viewer's own
 *                                      peak when that is larger
 *         peaks KB                     the sum of peaks: the viewer's own peak plus those of its
 *                                      children still there at the end, which come at other
 *                                      moments, so it overstates what was held at once
 *       where CPU_MS is the processor time the viewer used in that span (from /proc, in clock
 *       ticks), a figure that a busy machine disturbs less than the wall clock.
 *       and ends the viewer's process group. Exit status 2 on a timeout or an early exit.
 *
 * Only a sparse set of screen rows is read on each poll, so the probe takes little of the CPU
 * the viewer needs. The viewer's output goes to $VIEWBENCH_LOG (appended) or /dev/null.
 */
#define _DEFAULT_SOURCE
#include "viewer_memory.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <ctype.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kRowStep = 16, kMinRun = 24, kMinRows = 2, kTolerance = 12, kPollUs = 3000 };

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* Exactly six hex digits, then the end or white space (a step's key may follow). */
static int parse_rgb(const char* text, unsigned rgb[3])
{
    unsigned v = 0;
    for (int i = 0; i < 6; i++) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return 0;
        v = v << 4 | (unsigned)d;
    }
    if (text[6] && !isspace((unsigned char)text[6]))
        return 0;
    rgb[0] = (v >> 16) & 255;
    rgb[1] = (v >> 8) & 255;
    rgb[2] = v & 255;
    return 1;
}

/* ---- picture generator ---- */

static uint32_t xorshift(uint32_t* s)
{
    *s ^= *s << 13;
    *s ^= *s >> 17;
    *s ^= *s << 5;
    return *s;
}

static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static int generate(int w, int h, uint32_t seed, const unsigned block[3])
{
    if (w < 64 || h < 64 || w > 20000 || h > 20000)
        return 1;
    uint32_t s = seed * 2654435761u + 1;
    /* Smooth fields are separable (a term in x plus a term in y) so a row costs only lookups. */
    float* fx = malloc(sizeof(float) * 3 * w);
    float* fy = malloc(sizeof(float) * 3 * h);
    /* Texture: value noise on a coarse grid, interpolated along x per row. */
    enum { kCell = 48 };
    int gw = w / kCell + 2, gh = h / kCell + 2;
    float* grid = malloc(sizeof(float) * gw * gh);
    unsigned char* row = malloc(3 * (size_t)w);
    if (!fx || !fy || !grid || !row)
        return 1;
    for (int c = 0; c < 3; c++) {
        float px = (xorshift(&s) % 1000) / 159.0f, py = (xorshift(&s) % 1000) / 159.0f;
        float kx = (1 + xorshift(&s) % 4) * 3.14159f / w, ky = (1 + xorshift(&s) % 4) * 3.14159f / h;
        for (int x = 0; x < w; x++)
            fx[c * w + x] = 55 * sinf(kx * x + px) + 25 * sinf(7 * kx * x + py);
        for (int y = 0; y < h; y++)
            fy[c * h + y] = 55 * sinf(ky * y + py) + 25 * sinf(5 * ky * y + px);
    }
    for (int i = 0; i < gw * gh; i++)
        grid[i] = (float)(xorshift(&s) % 61) - 30;
    int bx0 = w * 2 / 5, bx1 = w * 3 / 5, by0 = h * 2 / 5, by1 = h * 3 / 5;
    printf("P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; y++) {
        int gy = y / kCell;
        float ty = (float)(y % kCell) / kCell;
        for (int x = 0; x < w; x++) {
            unsigned char* p = row + 3 * x;
            if (y >= by0 && y < by1 && x >= bx0 && x < bx1) {
                p[0] = block[0], p[1] = block[1], p[2] = block[2];
                continue;
            }
            int gx = x / kCell;
            float tx = (float)(x % kCell) / kCell;
            float a = grid[gy * gw + gx] * (1 - tx) + grid[gy * gw + gx + 1] * tx;
            float b = grid[(gy + 1) * gw + gx] * (1 - tx) + grid[(gy + 1) * gw + gx + 1] * tx;
            float tex = a * (1 - ty) + b * ty;
            int grain = (int)(xorshift(&s) % 25) - 12;
            int r = (int)(128 + fx[x] + fy[y] + tex) + grain;
            int g = (int)(60 + 0.4f * (fx[w + x] + fy[h + y] + tex)) + grain;
            int bl = (int)(128 + fx[2 * w + x] + fy[2 * h + y] - tex) + grain;
            /* Green stays far below every block colour, so no stretch of the scene can pass for one. */
            p[0] = (unsigned char)clamp(r, 0, 255);
            p[1] = (unsigned char)clamp(g, 0, 110);
            p[2] = (unsigned char)clamp(bl, 0, 255);
        }
        if (fwrite(row, 3, (size_t)w, stdout) != (size_t)w)
            return 1;
    }
    free(fx), free(fy), free(grid), free(row);
    return fflush(stdout) == 0 ? 0 : 1;
}

/* ---- screen watching ---- */

typedef struct {
    Display* dpy;
    Window root;
    int width, height;
    /* The area searched; narrowed to the viewer's window once it is known. */
    int left, right, top, bottom;
} Screen_;

typedef struct {
    int x, y;
} Point;

static int near(unsigned a, unsigned b)
{
    return (a > b ? a - b : b - a) <= kTolerance;
}

/* True when at least kMinRows sampled rows hold a run of kMinRun pixels of the colour. */
static int find_block(Screen_* sc, const unsigned rgb[3], Point* at)
{
    int rows = 0;
    long sx = 0, sy = 0;
    for (int y = sc->top; y < sc->bottom; y += kRowStep) {
        XImage* img = XGetImage(sc->dpy, sc->root, sc->left, y, (unsigned)(sc->right - sc->left), 1,
                                AllPlanes, ZPixmap);
        if (!img)
            continue;
        int run = 0, best = 0, best_end = 0;
        int fast = img->bits_per_pixel == 32 && img->red_mask == 0xff0000 && img->green_mask == 0xff00 &&
                   img->blue_mask == 0xff && img->byte_order == LSBFirst;
        for (int x = 0; x < sc->right - sc->left; x++) {
            unsigned long px;
            if (fast) {
                uint32_t v;
                memcpy(&v, img->data + 4 * x, 4);
                px = v;
            } else {
                px = XGetPixel(img, x, 0);
            }
            unsigned r = (px & img->red_mask) >> 16, g = (px & img->green_mask) >> 8, b = px & img->blue_mask;
            if (near(r, rgb[0]) && near(g, rgb[1]) && near(b, rgb[2])) {
                if (++run > best)
                    best = run, best_end = x;
            } else {
                run = 0;
            }
        }
        XDestroyImage(img);
        if (best >= kMinRun) {
            rows++;
            sx += sc->left + best_end - best / 2;
            sy += y;
        }
    }
    if (rows < kMinRows)
        return 0;
    at->x = (int)(sx / rows);
    at->y = (int)(sy / rows);
    return 1;
}

static pid_t child = -1;

static void end_child(void)
{
    if (child <= 0)
        return;
    pid_t group = child;
    int done = 0;
    kill(-group, SIGTERM);
    for (int i = 0; i < 200 && !done; i++) {
        done = waitpid(child, NULL, WNOHANG) == child;
        if (!done)
            usleep(10000);
    }
    kill(-group, SIGKILL); /* also sweeps helpers the viewer left in its group */
    if (!done)
        waitpid(child, NULL, 0);
    child = -1;
}

/* CPU time the viewer process (all its threads, gone ones too) has used so far. */
static double child_cpu_ms(void)
{
    char path[64], buf[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)child);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char* p = strrchr(buf, ')'); /* the command name may hold spaces */
    unsigned long utime = 0, stime = 0;
    if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (utime + stime) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

static int child_gone(void)
{
    int status;
    return child > 0 && waitpid(child, &status, WNOHANG) == child;
}

/* Waits while sampling memory at the poll rate: workers decode ahead while the user looks. */
static void pause_ms(int ms)
{
    const double until = now_ms() + ms;
    for (double t = now_ms(); t < until; t = now_ms()) {
        memory_sample(t);
        double left = until - now_ms();
        if (left > 0)
            usleep((useconds_t)((left < kPollUs / 1e3 ? left : kPollUs / 1e3) * 1e3));
    }
}

/* Polls until the colour shows; returns its time or a negative value on timeout or exit. */
static double wait_colour(Screen_* sc, const unsigned rgb[3], double deadline, Point* at)
{
    for (;;) {
        double t = now_ms();
        memory_sample(t);
        if (find_block(sc, rgb, at))
            return t;
        if (t > deadline)
            return -1;
        if (child_gone()) {
            child = -1;
            return -2;
        }
        double left = kPollUs / 1e3 - (now_ms() - t);
        if (left > 0)
            usleep((useconds_t)(left * 1e3));
    }
}

/* The top-level window under a point: the root's child that holds it. */
static Window top_level_at(Screen_* sc, Point at)
{
    int dx, dy;
    Window w = None;
    XTranslateCoordinates(sc->dpy, sc->root, sc->root, at.x, at.y, &dx, &dy, &w);
    return w;
}

/* The application's own window under a point: below a window manager's frame, the one that
 * carries WM_STATE. Focus given to a frame does not always reach the program inside. */
static Window client_at(Screen_* sc, Point at)
{
    Atom wm_state = XInternAtom(sc->dpy, "WM_STATE", False);
    Window w = top_level_at(sc, at);
    for (int depth = 0; w != None && depth < 8; depth++) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = NULL;
        if (XGetWindowProperty(sc->dpy, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success) {
            if (data)
                XFree(data);
            if (type != None)
                return w;
        }
        int dx, dy;
        Window child = None;
        XTranslateCoordinates(sc->dpy, sc->root, w, at.x, at.y, &dx, &dy, &child);
        w = child;
    }
    return top_level_at(sc, at);
}

/* The keysym that steps to each colour, when its line names one, and how many presses. */
static char (*step_keys)[32];
static int* step_presses;

/* One RRGGBB a line; the count goes to *n. NULL when the file cannot be read. */
static unsigned (*load_colours(const char* colours_file, size_t* n))[3]
{
    FILE* f = fopen(colours_file, "r");
    if (!f) {
        perror(colours_file);
        return NULL;
    }
    size_t cap = 0;
    unsigned(*colours)[3] = NULL;
    char line[64];
    *n = 0;
    while (fgets(line, sizeof line, f)) {
        if (*n == cap) {
            cap = cap ? 2 * cap : 256;
            unsigned(*grown)[3] = realloc(colours, cap * sizeof *colours);
            char(*keys)[32] = realloc(step_keys, cap * sizeof *step_keys);
            if (keys)
                step_keys = keys;
            int* presses = realloc(step_presses, cap * sizeof *step_presses);
            if (presses)
                step_presses = presses;
            if (!grown || !keys || !presses) {
                free(grown ? grown : colours);
                fclose(f);
                return NULL;
            }
            colours = grown;
        }
        if (parse_rgb(line, colours[*n])) {
            step_keys[*n][0] = 0;
            step_presses[*n] = 1;
            sscanf(line, "%*s %31s %d", step_keys[*n], &step_presses[*n]);
            ++*n;
        }
    }
    fclose(f);
    return colours;
}

static int watch(Screen_* screen, unsigned (*colours)[3], size_t n, int timeout_ms, const char* keyname,
                 char** argv)
{
    Screen_ sc = *screen;
    int ev, er, maj, min;
    if (!XTestQueryExtension(sc.dpy, &ev, &er, &maj, &min)) {
        fprintf(stderr, "viewer_probe: no XTEST\n");
        return 1;
    }
    sc.root = DefaultRootWindow(sc.dpy);
    sc.width = DisplayWidth(sc.dpy, DefaultScreen(sc.dpy));
    sc.height = DisplayHeight(sc.dpy, DefaultScreen(sc.dpy));
    sc.right = sc.width;
    sc.bottom = sc.height;
    KeyCode key = XKeysymToKeycode(sc.dpy, XStringToKeysym(keyname));
    if (n > 1 && key == 0) {
        fprintf(stderr, "viewer_probe: unknown key %s\n", keyname);
        return 1;
    }
    Point at;
    if (find_block(&sc, colours[0], &at)) {
        fprintf(stderr, "viewer_probe: the first colour is already on screen\n");
        return 1;
    }

    const char* log = getenv("VIEWBENCH_LOG");
    double start = now_ms();
    child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        setpgid(0, 0);
        int fd = open(log && *log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    setpgid(child, child);
    memory_watch(child);

    int status = 0;
    double t = wait_colour(&sc, colours[0], start + timeout_ms, &at);
    if (t < 0) {
        fprintf(stderr, "viewer_probe: %s waiting for the first picture\n",
                t == -1 ? "timeout" : "viewer ended");
        end_child();
        return 2;
    }
    Window top = top_level_at(&sc, at);
    XWindowAttributes wa;
    if (top != None && XGetWindowAttributes(sc.dpy, top, &wa)) {
        printf("window %dx%d%+d%+d\n", wa.width, wa.height, wa.x, wa.y);
        sc.left = clamp(wa.x, 0, sc.width - 1);
        sc.right = clamp(wa.x + wa.width, sc.left + 1, sc.width);
        sc.top = clamp(wa.y, 0, sc.height - 1);
        sc.bottom = clamp(wa.y + wa.height, sc.top + 1, sc.height);
    }
    double cpu = child_cpu_ms();
    printf("paint %.1f %.0f\n", t - start, cpu);
    fflush(stdout);

    const char* dwell = getenv("VIEWBENCH_DWELL_MS");
    const int dwell_ms = dwell ? atoi(dwell) : 0;
    const char* gap = getenv("VIEWBENCH_KEY_GAP_MS");
    const int gap_ms = gap ? atoi(gap) : 40;
    size_t shown = 0;
    for (size_t i = 1; i < n; i++) {
        if (dwell_ms > 0)
            pause_ms(dwell_ms);
        KeyCode step_key = key;
        if (step_keys[i][0]) {
            step_key = XKeysymToKeycode(sc.dpy, XStringToKeysym(step_keys[i]));
            if (step_key == 0) {
                fprintf(stderr, "viewer_probe: unknown key %s\n", step_keys[i]);
                status = 1;
                break;
            }
        }
        /* Focus goes to the window showing the picture, outside the timed span, as a user's click. */
        top = client_at(&sc, at);
        if (top != None)
            XSetInputFocus(sc.dpy, top, RevertToPointerRoot, CurrentTime);
        XSync(sc.dpy, False);
        double cpu0 = child_cpu_ms();
        double t0 = now_ms();
        for (int press = 0; press < step_presses[i]; press++) {
            if (press > 0)
                pause_ms(gap_ms);
            XTestFakeKeyEvent(sc.dpy, step_key, True, CurrentTime);
            XTestFakeKeyEvent(sc.dpy, step_key, False, CurrentTime);
            XFlush(sc.dpy);
        }
        t = wait_colour(&sc, colours[i], t0 + timeout_ms, &at);
        if (t < 0) {
            fprintf(stderr, "viewer_probe: %s waiting for picture %zu\n",
                    t == -1 ? "timeout" : "viewer ended", i);
            status = 2;
            break;
        }
        shown = i;
        cpu = child_cpu_ms();
        printf("step %zu %.1f %.0f\n", i, t - t0, cpu - cpu0);
        fflush(stdout);
    }
    memory_sample(now_ms());
    printf("peak %ld\n", memory_peak_together_kb());
    printf("peaks %ld\n", memory_sum_of_peaks_kb());
    end_child();
    /* The next run starts on a clear screen: the window goes when the server drops the client. */
    double clear_by = now_ms() + 3000;
    while (find_block(&sc, colours[shown], &at) && now_ms() < clear_by)
        usleep(10000);
    return status;
}

static int run(int timeout_ms, const char* keyname, const char* colours_file, char** argv)
{
    size_t n = 0;
    unsigned(*colours)[3] = load_colours(colours_file, &n);
    if (!colours || n == 0) {
        fprintf(stderr, "viewer_probe: no colours in %s\n", colours_file);
        free(colours);
        return 1;
    }
    Screen_ sc = {0};
    /* A loaded server now and then refuses a connection for a moment; a few tries ride it out. */
    for (int i = 0; i < 20 && !sc.dpy; i++) {
        sc.dpy = XOpenDisplay(NULL);
        if (!sc.dpy)
            usleep(100000);
    }
    int status = 1;
    if (sc.dpy) {
        status = watch(&sc, colours, n, timeout_ms, keyname, argv);
        XCloseDisplay(sc.dpy);
    } else {
        fprintf(stderr, "viewer_probe: cannot open display\n");
    }
    free(colours);
    free(step_keys);
    step_keys = NULL;
    free(step_presses);
    step_presses = NULL;
    return status;
}

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (argc == 6 && strcmp(argv[1], "gen") == 0) {
        unsigned block[3];
        if (!parse_rgb(argv[5], block))
            return 1;
        return generate(atoi(argv[2]), atoi(argv[3]), (uint32_t)strtoul(argv[4], NULL, 10), block);
    }
    if (argc >= 7 && strcmp(argv[1], "run") == 0 && strcmp(argv[5], "--") == 0) {
        return run(atoi(argv[2]), argv[3], argv[4], argv + 6);
    }
    fprintf(stderr, "usage: viewer_probe gen WIDTH HEIGHT SEED RRGGBB > out.ppm\n"
                    "       viewer_probe run TIMEOUT_MS KEYSYM COLOURS_FILE -- COMMAND ARGS...\n");
    return 1;
}
