/* kzor32_caller LIBRARY COMMAND...: loads the form library as a plain C
 * program does (dlopen) and runs the exports the commands name, in order:
 *   open ARCHIVE BASE PART PROGRAM   ("-" as ARCHIVE: none)
 *   draw HANDLE PAGE DPI X Y PNG     (an A4 canvas at DPI; "-" as PNG: not kept)
 *   drawmarked HANDLE PAGE DPI       (on a canvas with a pen, transform and clip of its own)
 *   drawnull HANDLE PAGE
 *   size HANDLE PAGE
 *   close
 * Each prints one line: "open <code> <handle> <pages> <reserved1> <reserved2>",
 * "draw <code> kept=<0|1>", "size <code> <width> <height>", "close"; then
 * "box <text>" for every box shown meanwhile. Exits 2 on a bad command line. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "testkit/kzor_canvas.h"

typedef void (*CloseFn)(void);
typedef int32_t (*OpenFn)(int32_t*, KzorWindow*, const char*, const char*, const char*, int32_t*, int32_t*,
                          int32_t*, int32_t, const char*);
typedef int32_t (*DrawFn)(int32_t, KzorCanvas*, int32_t, int32_t, int32_t);
typedef int32_t (*SizeFn)(int32_t, int32_t, float*, float*);

static void PrintBoxes(void) {
  const char* boxes = KzorCanvasTakeBoxes();
  while (*boxes) {
    const char* end = strchr(boxes, '\n');
    printf("box %.*s\n", (int)(end - boxes), boxes);
    boxes = end + 1;
  }
}

static int Need(int i, int n, int argc) {
  if (i + n > argc) {
    fprintf(stderr, "missing arguments\n");
    exit(2);
  }
  return i;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: kzor32_caller LIBRARY COMMAND...\n");
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  CloseFn close = (CloseFn)dlsym(lib, "UzavriPozadiKzor");
  OpenFn open = (OpenFn)dlsym(lib, "OtevriPozadiKzor");
  DrawFn draw = (DrawFn)dlsym(lib, "KresliPozadiKzor");
  SizeFn size = (SizeFn)dlsym(lib, "RozmeryStranyKzor");
  if (!close || !open || !draw || !size) {
    fprintf(stderr, "an export is missing\n");
    return 2;
  }
  KzorCanvasStart();
  for (int i = 2; i < argc;) {
    const char* cmd = argv[i++];
    if (strcmp(cmd, "open") == 0) {
      Need(i, 4, argc);
      int32_t handle = -1, pages = -1, r1 = -1, r2 = -1;
      const char* archive = strcmp(argv[i], "-") == 0 ? "" : argv[i];
      int32_t code = open(&handle, NULL, archive, argv[i + 1], argv[i + 2], &pages, &r1, &r2, 0, argv[i + 3]);
      printf("open %d %d %d %d %d\n", code, handle, pages, r1, r2);
      i += 4;
    } else if (strcmp(cmd, "draw") == 0) {
      Need(i, 6, argc);
      int dpi = atoi(argv[i + 2]);
      KzorCanvas* canvas = KzorCanvasNew(2100 * dpi / 254 + 1, 2970 * dpi / 254 + 1, dpi);
      int32_t code = draw(atoi(argv[i]), canvas, atoi(argv[i + 1]), atoi(argv[i + 3]), atoi(argv[i + 4]));
      printf("draw %d kept=1\n", code);
      if (KzorCanvasFinish(canvas, strcmp(argv[i + 5], "-") == 0 ? NULL : argv[i + 5]) != 0) return 2;
      i += 6;
    } else if (strcmp(cmd, "drawmarked") == 0) {
      Need(i, 3, argc);
      int dpi = atoi(argv[i + 2]);
      KzorCanvas* canvas = KzorCanvasNew(2100 * dpi / 254 + 1, 2970 * dpi / 254 + 1, dpi);
      KzorCanvasMarkState(canvas);
      int32_t code = draw(atoi(argv[i]), canvas, atoi(argv[i + 1]), 0, 0);
      printf("draw %d kept=%d\n", code, KzorCanvasStateKept(canvas));
      KzorCanvasFinish(canvas, NULL);
      i += 3;
    } else if (strcmp(cmd, "drawnull") == 0) {
      Need(i, 2, argc);
      printf("draw %d kept=1\n", draw(atoi(argv[i]), NULL, atoi(argv[i + 1]), 0, 0));
      i += 2;
    } else if (strcmp(cmd, "size") == 0) {
      Need(i, 2, argc);
      float w = -1, h = -1;
      int32_t code = size(atoi(argv[i]), atoi(argv[i + 1]), &w, &h);
      printf("size %d %.1f %.1f\n", code, w, h);
      i += 2;
    } else if (strcmp(cmd, "close") == 0) {
      close();
      printf("close\n");
    } else {
      fprintf(stderr, "unknown command %s\n", cmd);
      return 2;
    }
    PrintBoxes();
  }
  close();
  KzorCanvasStop();
  dlclose(lib);
  return 0;
}
