// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestImages.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

// Compresses a computed gradient into memory with libjpeg, one scanline at a time, and returns a
// copy of the finished bytes.
QByteArray MakeTestJpeg(int width, int height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            // Integer division keeps the last column under 255: with width 16, x = 15 gives 15 *
            // 255 / 16 = 239.
            row[size_t(x) * 3] = static_cast<unsigned char>(x * 255 / width);
            row[size_t(x) * 3 + 1] =
                static_cast<unsigned char>(info.next_scanline * 255 / JDIMENSION(height));
            row[size_t(x) * 3 + 2] = 128;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress. The bytes are copied before the
    // free below, since jpeg_destroy_compress leaves the buffer to the caller.
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}
