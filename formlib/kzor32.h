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
 * resolution a form is measured at until it is painted. C++ callers make
 * one with KzorWindowOf below, which takes nothing but a QWindow*. */
typedef struct KzorWindow KzorWindow;
/* A QPainter* active on any device (a widget, an image, a PDF writer, a
 * printer): its device's resolution maps the millimetres of the form. */
typedef struct KzorCanvas KzorCanvas;

/* What a print job is asked for, in place of the printer's own settings
 * record. Led by its size: fields beyond Size take their defaults, and a
 * null pointer takes them all (A4, one copy, one-sided, in colour, on the
 * printer). */
typedef struct KzorPrintSettings {
  uint32_t size;        /* sizeof(KzorPrintSettings) as the caller knows it */
  int32_t paper;        /* 9 A4 (default), 8 A3, 11 A5, 1 Letter ...; 0 user-defined */
  int32_t paperWidth;   /* paper 0: width and length in tenths of a millimetre */
  int32_t paperLength;
  int32_t copies;       /* 1 and below: one */
  int32_t duplex;       /* non-zero: both sides */
  int32_t colour;       /* 0 grey scale, else colour */
  char outputFile[260]; /* non-empty: the job is written to this PDF file */
  const char* outputPath; /* non-null and non-empty: the PDF file, a name of any
                             length, in place of outputFile */
} KzorPrintSettings;

/* Closes every form and forgets the folders and the form archive; the next
 * open sets them up again. */
KZOR_EXPORT void UzavriPozadiKzor(void);

/* Opens one part of a statement (PartFile: a bare file name; its extension's
 * first letter L, M or R chooses a sheet, kind 4 or kind 5, anything else a
 * statement). BaseFolder and ProgramPath (the program's own path; its folder
 * holds kzor.cfg) count only in the first open after the forms were closed.
 * The part is read from ArchivePath (the first open's: none when empty);
 * a later open that names another archive reads its part from that one, so
 * that each task of a statement set gets its own form, while an empty name
 * keeps the first open's. 0 with *Handle (from 1) and *PageCount;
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

/* Opens a print job on the form of Handle and the printer named (null: the
 * default printer; the settings' output file: a PDF file), starting with
 * page Page of that form, and prints nothing yet. Page numbers, when
 * non-zero, stand at the foot of every sheet. 0, or 1 the printer could not
 * be had, 2 the document not started, 3 no printer context (shown in a box);
 * the handle and page codes as above. While the job runs, painting on the
 * screen does nothing. */
KZOR_EXPORT int32_t TiskniPozadiKzorOpen(int32_t handle, uint16_t page, uint16_t pageNumbers, const char* printer,
                                         const KzorPrintSettings* settings);
/* Prints page Page of the form of Handle (any open form) into the job: a
 * page wider or taller than the paper on several sheets overlapping by
 * 5 mm, a page that needs between 100 and 125 % of the paper shrunk to fit.
 * 1 no job is open; otherwise the code of the page's start or end. */
KZOR_EXPORT int32_t TiskniPozadiKzorPage(int32_t handle, uint16_t page, const char* printer,
                                         const KzorPrintSettings* settings);
/* Starts a new upright sheet of the job's paper in the running job for the
 * caller's own drawing (the sheet the job began with, while still empty, is
 * taken as it stands), with no transform or clip on the canvas, and
 * gives the job's canvas, whose device is a QPagedPaintDevice; the caller
 * leaves its state as it found it. Null when no job runs or the sheet
 * could not be started. */
KZOR_EXPORT KzorCanvas* TiskniPozadiKzorList(void);
/* Ends the job: 0, 1 no job runs, 2 the job has no form. */
KZOR_EXPORT int32_t TiskniPozadiKzorClose(void);
/* Pages First to Last of one form as one job (First above Last: an empty
 * document). */
KZOR_EXPORT int32_t TiskniPozadiKzorSpec(int32_t handle, uint16_t first, uint16_t last, uint16_t pageNumbers,
                                         const char* printer, const KzorPrintSettings* settings);
/* The same on the default printer with default settings. */
KZOR_EXPORT int32_t TiskniPozadiKzor(int32_t handle, uint16_t first, uint16_t last, uint16_t pageNumbers);

/* Sizes of the output buffers of the field exports (bytes, with the
 * terminating zero; longer texts are cut). */
#define KZOR_KIND_SIZE 2
#define KZOR_INFO_SIZE 256

/* Writes Text (and, when ExtraTexts is given, further texts of the same
 * row) into the field at (Page, ObjectCode, RowId, ColumnId): ObjectCode is
 * the object's number on the page (from 1; 0 also means the first) times 64
 * plus the sub-index of a v-field or table inside a free section. RowId and
 * ColumnId count from 0; a v-field's RowId is its answer.
 * ExtraTexts: a count byte, then per text a column byte (from 1 over the
 * row's legend columns, then its data columns; 0 skipped), a length byte
 * and the characters.
 * *FieldTable and *FieldNumber receive the field found; handing them back
 * (with *FieldTable not null) writes that field without a lookup, as long as
 * they came from this form. 0 done; 4 no such page or object, 5 no such
 * answer of the v-field, 6 the row or column lies outside the grid, 7 no
 * v-field or table with the sub-index, 8 the object holds no fields, 9 the
 * cell holds no field (shown in a box); 337 and 338 an exception. */
KZOR_EXPORT int32_t ZapisTextPoleKzor(int32_t handle, int32_t page, int32_t objectCode, int32_t rowId,
                                      int32_t columnId, const char* text, const uint8_t* extraTexts,
                                      void** fieldTable, int32_t* fieldNumber);

/* How the field at (Page, ObjectCode, RowId, ColumnId) is placed: its
 * object's type letter (Kind, KZOR_KIND_SIZE bytes) and, for a classic
 * section, its name, the row's number text, the column's number text and
 * the legends of the row and of the column; for a free section (RowId: the
 * v-field's place on the section's page, from 1; ColumnId: its answer) its
 * name, the place less one as two digits and the answer's text. Every other
 * output holds KZOR_INFO_SIZE bytes. 0 done; 2 no such page or object, 3 the
 * free section's object there is no v-field, 4 the object holds no fields;
 * 339 an exception. */
KZOR_EXPORT int32_t ZiskejInfoPoleKzor(int32_t handle, int32_t page, int32_t objectCode, int32_t rowId,
                                       int32_t columnId, char* kind, char* section, char* rowText,
                                       char* columnText, char* rowLegend, char* columnLegend);

#define KZOR_HELP_TITLE_SIZE 256
#define KZOR_HELP_TEXT_SIZE 65520

/* The local help of the point (X, Y), millimetres on page Page: in Title
 * (KZOR_HELP_TITLE_SIZE bytes) "Nápověda k oddílu <name>" of the first
 * classic or free section there, in Text (KZOR_HELP_TEXT_SIZE bytes) the
 * notes and explanations of the row (or heading) under the point and the
 * section's explanation. 0 done; 4 no section there; 338 an exception. */
KZOR_EXPORT int32_t ZiskejLokalniNapoveduKzor(int32_t handle, char* title, char* text, int32_t page, float x,
                                              float y);

/* Called before each worksheet of the script with the page (from 0 within
 * the part) and the instance of the classic section (from 0); it may write
 * the instance's values with ZapisTextPoleKzor before it returns. */
typedef void (*KzorXlsCallback)(int32_t pageIndex, int32_t instanceIndex);

/* Writes the worksheet command script of the form into ScriptFile: each
 * classic section as one worksheet per instance. 0, or the file's error
 * code; 340 an exception (also one thrown by the callback). */
KZOR_EXPORT int32_t ExportujVykazDoXls(int32_t handle, const char* scriptFile, KzorXlsCallback callback);

#ifdef __cplusplus
}

class QWindow;

/* The window argument of the opens from the program's QWindow: the library
 * asks it for its screen, so a widget or any other object given in its place
 * would be read as a window. Only a QWindow* (or null) converts. */
inline KzorWindow* KzorWindowOf(QWindow* window) { return reinterpret_cast<KzorWindow*>(window); }
#endif

#endif /* QVO_FORMLIB_KZOR32_H */
