/* The C host of the field tests. */
#ifndef VARNEK_TEST_C_READER_H
#define VARNEK_TEST_C_READER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The answer of the configuration when it failed, else of the reading (whole image). */
int c_read_bitmap(int font, const char* folder, unsigned char* bitmap, int length, int resolution,
                  unsigned char upside_down, char* text, int size);

#ifdef __cplusplus
}
#endif

#endif
