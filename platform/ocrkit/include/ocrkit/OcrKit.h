/* The exported C interface of the OCR kit libVUVAD.so, which the engines load and bind by
 * name: forms of fields, each field read in one font from a bitmap by tesseract 5 with its
 * English data.
 *
 * Fonts (bits; a field takes one code): 2 OCR-A limited (digits and the OCR-A signs), 4 OCR-B
 * limited (digits and the OCR-B signs), 6 both, 16 OCR-B with the signs of UK banking, 512 OCR-A
 * letters and digits, 1024 OCR-B letters and digits, 2048 OCR-B 1403, 4096 OCR-A digits. The
 * magnetic-ink fonts read optically (1, 32, 64) are refused: their shapes are not letters the
 * English data knows.
 *
 * Handles are forms or fields; form 0 is the kit's own form, to which fields of form 0 belong.
 * Every call on a form or its fields is serialised by the kit. Results: 0 done, -1 refused. */
#ifndef OCRKIT_OCR_KIT_H
#define OCRKIT_OCR_KIT_H

#include <stdint.h>

#define OCRKIT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void* BcHandle;

/* "ocrkit <version> (tesseract <version>)". */
OCRKIT_API const char* bcGetVersion(void);
OCRKIT_API BcHandle bcCreateForm(int flags);
/* A field of `form` (0: the kit's form), enabled, covering the whole bitmap; null when no
 * reader can be made (the English data is not installed). */
OCRKIT_API BcHandle bcCreateField(BcHandle form, int flags);
/* Deletes a field, or a form with its fields (the kit's form is emptied). */
OCRKIT_API int bcDelete(BcHandle handle);
OCRKIT_API int bcFont(BcHandle field, uint32_t font);
/* A character read with a confidence below `threshold` (0 to 100) is written as '?'. */
OCRKIT_API int bcRejectThreshold(BcHandle field, int threshold);
/* Style and flags are kept (style 0 to 15, flags 0 or more); the reading is a single line. */
OCRKIT_API int bcStyle(BcHandle field, int style);
OCRKIT_API int bcSetFlags(BcHandle field, int flags);
/* The field's rectangle in the bitmap's pixels (x right, y down from the top row); it is cut to
 * the bitmap. */
OCRKIT_API int bcFieldGeometry(BcHandle field, int left, int top, int width, int height);
OCRKIT_API int bcEnableField(BcHandle field, int enable);
/* The resolution of the bitmaps of `form` (0: the kit's form) in dots per inch, 50 to 1200; 0
 * (at creation) takes the bitmap's own. */
OCRKIT_API int bcResolution(BcHandle form, int dpi);
/* Reads every enabled field of `form` from a bitmap: `info` a Windows information header
 * (40 bytes) with its palette after it, `pixels` its rows bottom-up, each padded to 4 bytes;
 * 1, 8 or 24 bits per pixel. The texts of the fields in their order of creation, the list ended
 * by a null (valid until the form's next read), or null when the bitmap cannot be read. */
OCRKIT_API const char* const* bcRecoFormBmp(BcHandle form, const void* info, const void* pixels);
/* The field's last reading: characters read, characters rejected and their mean confidence. */
OCRKIT_API int bcRecoDetails(BcHandle field, int* characters, int* rejects, int* meanConfidence);

#ifdef __cplusplus
}
#endif

#endif
