// Finds the font file for a face, a weight and a slant: the installed fonts through fontconfig,
// which also maps well-known faces onto their metric twins, and the bundled Liberation Sans
// (fonts/ beside the library) for an empty face or when fontconfig finds nothing.
#pragma once

#include <string>

namespace text {

struct FontFile {
    std::string path;
    int index = 0;  // the face within the file
};

// `weight` on the 100 (thin) to 900 (black) scale, 400 regular, 700 bold; 0 counts as 400.
FontFile LocateFontFile(const std::string& face, int weight, bool italic);
// The bundled font of that weight and slant.
FontFile BundledFontFile(int weight, bool italic);

}  // namespace text
