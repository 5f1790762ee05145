/* Canvases for a plain C caller of the form library's C interface: an
 * offscreen QGuiApplication with a scripted user interface that records
 * every box, and QPainters active on white images of a given resolution. */
#ifndef QVO_TESTKIT_KZOR_CANVAS_H
#define QVO_TESTKIT_KZOR_CANVAS_H

#include "formlib/kzor32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the application (QT_QPA_PLATFORM offscreen unless set) and the
 * recording user interface; once per process. */
void KzorCanvasStart(void);
/* Ends what KzorCanvasStart began; every canvas must be freed first. */
void KzorCanvasStop(void);

/* A painter active on a white image of Width x Height pixels at Dpi. */
KzorCanvas* KzorCanvasNew(int width, int height, int dpi);
/* Puts a pen, a brush, a transform and a clip of its own on the canvas,
 * which KzorCanvasStateKept then looks for. */
void KzorCanvasMarkState(KzorCanvas* canvas);
/* 1 when the marked pen, brush, transform and clip are still in force. */
int KzorCanvasStateKept(KzorCanvas* canvas);
/* Ends the painter, writes the image as PNG (a null path: none) and frees
 * the canvas; 0, or 1 when the file could not be written. */
int KzorCanvasFinish(KzorCanvas* canvas, const char* pngPath);

/* The texts of the boxes shown since the last call, in UTF-8, each ended by
 * a line feed; valid until the next call. */
const char* KzorCanvasTakeBoxes(void);

#ifdef __cplusplus
}
#endif

#endif /* QVO_TESTKIT_KZOR_CANVAS_H */
