/* The exported C interface of libVarnek.so: reading E-13B, CMC-7 and OCR-B fields from grey
 * images with sessions, one per font, whose networks are loaded from a model folder.
 *
 * Font codes: 1 E-13B, 2 CMC-7, 3 OCR-B letters, digits and signs, 4 OCR-B digits and signs;
 * any other code opens a session that reads nothing. Resolution codes: 1 200 dpi, 2 300 dpi,
 * 5 from the bitmap's header (0 100 and 3 600 dpi have no network). Results: 0 done, 2 no
 * session or no reader, 3 the image cannot be used, 4 no memory, 5 resolution not resolved,
 * 6 no network for the resolution, 7 no network could be loaded, -1 refused. Every call is
 * serialised by one lock, so any thread may call any function; texts are copied, cut to fit,
 * into the caller's buffer with their terminating zero. */
#ifndef VARNEK_VARNEK_API_H
#define VARNEK_VARNEK_API_H

#define VARNEK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The session of a font: an open session of the same font is shared (and counted). -1 when no
 * session can be made. Handles count up from 0 and are never reused. */
VARNEK_API int ocr_open_session(int font);
/* Drops one reference; the last one destroys the session. */
VARNEK_API void ocr_close_session(int handle);
/* The font code of the session; 0 for an unknown handle. */
VARNEK_API int ocr_get_session_type(int handle);
/* Loads the 300-dpi network from `folder` (`length` characters, '/' separators) and the 200-dpi
 * network from its "200" folder, once in a session's life: 0 when at least one is loaded and
 * every network whose files are there loaded, or the session was configured before; 7 when
 * none loads or one whose files are there does not (the session then keeps neither); 2
 * without a reader. */
VARNEK_API int ocr_set_config_folder(int handle, const char* folder, int length);
/* The character written for a rejected character; 0, or 2. */
VARNEK_API int ocr_set_rejected_char(int handle, char reject);
/* Space insertion of the OCR-B readers: 0 none, 1 one per wide gap, 2 by the gap's width; other
 * values are ignored. 0, or 2. */
VARNEK_API int ocr_set_space_settings(int handle, int setting);
VARNEK_API int ocr_get_space_settings(int handle);
/* A text area in pixels (width and height above 0); its index, or -1 when areas by margins
 * exist or there is no such session. */
VARNEK_API int ocr_add_rect_text(int handle, int x, int y, int width, int height);
/* A text area by size and margins in millimetres; its index, or -1 when pixel areas exist or
 * there is no such session. A height or width of 0 spans the margins; a negative one is a band
 * ending at the bottom or right margin. */
VARNEK_API int ocr_add_rect_text_ex(int handle, int height, int width, int left, int right, int top, int bottom);
/* Forgets both kinds of areas; always 1. */
VARNEK_API int ocr_reset_rect_text(int handle);
/* Reads an 8-bit grey bitmap of `length` bytes, with file header, or (`info_header_only` set)
 * starting with the information header and its 256-entry palette. `area` -1 reads every area
 * (the whole image without areas); the text of `area`, or the first, is copied to `out`, which
 * is zeroed first. 0, 2, 3, 4, 5 or 6. */
VARNEK_API int ocr_read_from_bitmap(int handle, int area, unsigned char* bitmap, int length,
                                    unsigned char info_header_only, int resolution, unsigned char upside_down,
                                    char* out, int out_size);
/* The same from a bitmap file with file header (`length` characters of path). */
VARNEK_API int ocr_read_from_file(int handle, int area, const char* path, int length, int resolution,
                                  unsigned char upside_down, char* out, int out_size);
/* The same from an OpenCV matrix (cv::Mat*, 8-bit, one channel); resolution 5 answers 5. */
VARNEK_API int ocr_read_from_mat(int handle, int area, const void* matrix, int resolution, unsigned char upside_down,
                                 char* out, int out_size);
/* The text of an area of the last read; 0, or 2. */
VARNEK_API int ocr_get_text_area(int handle, int area, char* out, int out_size);
/* Writes the character images of the last read into `folder`, which must lie under the folder
 * named by SORVEL_VARNEK_DUMP_DIR (nothing is written without it). */
VARNEK_API void ocr_save_chars(int handle, const char* folder);
/* Always 1. */
VARNEK_API int ocr_get_scores(void);
/* "1.0.0 XPlatform". */
VARNEK_API const char* ocr_get_version(void);
/* Binarises an OpenCV matrix (cv::Mat*, 8-bit, one channel) in place with Sauvola's threshold
 * over `window` x `window` pixels; always 1. */
VARNEK_API int sauvola_bin(void* matrix, int window, double k, double r);
/* Binarises a bitmap laid out as for ocr_read_from_bitmap: into `out` (`length` bytes, the
 * bitmap unchanged) when given, else in place; always 0. */
VARNEK_API int sauvola_bin_bitmap(unsigned char* bitmap, int length, unsigned char info_header_only, unsigned char* out,
                                  int reserved, int window, double k, double r);

#ifdef __cplusplus
}
#endif

#endif
