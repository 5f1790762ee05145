/* The C interface of the form library (libkzor32.so): the program opens the
 * parts of a statement's form, paints their pages and measures them only
 * through these functions. Texts are zero-terminated code page 1250 bytes;
 * the library keeps no pointer the caller passed, and output buffers belong
 * to the caller. Only the thread of the user interface may call it.
 *
 * Results shared by the exports: 0 done, 1 the handle's slot holds no
 * statement, 2 no form is open, 3 no such handle (0 or below, or above the
 * forms opened), 4 no such page in the form, 5 no canvas to paint on; 333
 * to 339 an exception inside the export (it was shown in a box). */
#ifndef QVO_FORMLIB_KZOR32_H
#define QVO_FORMLIB_KZOR32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KZOR_EXPORT __attribute__((visibility("default")))
#else
#define KZOR_EXPORT
#endif

/* The program's main window, a QWindow* (or null): its screen gives the
 * resolution a form is measured at until it is painted. */
typedef struct KzorWindow KzorWindow;
/* A QPainter* active on any device (a widget, an image, a PDF writer, a
 * printer): its device's resolution maps the millimetres of the form. */
typedef struct KzorCanvas KzorCanvas;

/* Closes every form and forgets the folders and the form archive; the next
 * open sets them up again. */
KZOR_EXPORT void UzavriPozadiKzor(void);

/* Opens one part of a statement (PartFile: a bare file name; its extension's
 * first letter L, M or R chooses a sheet, kind 4 or kind 5, anything else a
 * statement). ArchivePath (empty: none), BaseFolder and ProgramPath (the
 * program's own path; its folder holds kzor.cfg) count only in the first
 * open after the forms were closed. 0 with *Handle (from 1) and *PageCount;
 * 1 no room for the form table; 3 the part could not be opened, and every
 * form is closed. Both reserved outputs are set to 0. */
KZOR_EXPORT int32_t OtevriPozadiKzor(int32_t* handle, KzorWindow* window, const char* archivePath,
                                     const char* baseFolder, const char* partFile, int32_t* pageCount,
                                     int32_t* reserved1, int32_t* reserved2, int32_t ignored,
                                     const char* programPath);

/* Paints page Page (from 1) of the form with its top left corner at (X, Y)
 * in the canvas's device units. The canvas's pen, transform, clip and the
 * rest of its state are as before afterwards. While a print job runs it
 * paints nothing and gives 0. */
KZOR_EXPORT int32_t KresliPozadiKzor(int32_t handle, KzorCanvas* canvas, int32_t page, int32_t x, int32_t y);

/* The width and height of page Page (from 1) in millimetres. */
KZOR_EXPORT int32_t RozmeryStranyKzor(int32_t handle, int32_t page, float* width, float* height);

#ifdef __cplusplus
}
#endif

#endif /* QVO_FORMLIB_KZOR32_H */
