/* A host written in C: reads one bitmap with a session of a font whose models lie in `folder`. */
#include <string.h>

#include "varnek/VarnekApi.h"

#include "c_reader.h"

int c_read_bitmap(int font, const char* folder, unsigned char* bitmap, int length, int resolution,
                  unsigned char upside_down, char* text, int size) {
    const int session = ocr_open_session(font);
    int answer;
    if (session < 0) return -1;
    answer = ocr_set_config_folder(session, folder, (int)strlen(folder));
    if (answer == 0) answer = ocr_read_from_bitmap(session, -1, bitmap, length, 0, resolution, upside_down, text, size);
    ocr_close_session(session);
    return answer;
}
