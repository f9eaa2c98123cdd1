// JPEG loader: a libjpeg source manager over a StreamReader, an error manager
// that returns to the loader, and the row loop that writes decoded rows where
// the caller places them; the loader chain's JPEG loader places them in a
// graph image (grey and colour files; four-channel CMYK files are refused).
//
// libjpeg reports errors by longjmp: no C++ object with a destructor lives in
// the jump frame, and whatever the target allocated is its owner's to free on
// every failure path.
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "graphics/image/image_decoders.h"
#include "graphics/image/image_stream.h"
#include "graphics/image/decoded_rows.h"

#ifndef JCS_EXTENSIONS
#error "the JPEG loader needs libjpeg's blue-green-red output forms"
#endif

namespace {

using namespace image_stream;

// The stream is read a buffer at a time into one buffer kept from load to
// load, so that a load makes no buffer of the file's size and faults in no
// fresh pages.
constexpr size_t kInputBufferSize = 64 << 10;
// The first read takes the start of the file, the whole of a small one: the
// start-of-image check looks at it there and libjpeg begins with it, so that
// a small file is read in one call. A file of another format in the loader
// chain costs no more reading than this.
constexpr size_t kFirstReadSize = 4 << 10;
// Rows handed to libjpeg per call (it makes up to 16 rows an iMCU row).
constexpr int kBandRows = 16;
// libjpeg-turbo's colour conversion writes a row that starts on a 32-byte
// boundary with stores that go around the cache, which spares the cache on
// a large picture. A picture of no more than this many bytes is read again
// at once (the graph's run map, its first draw): such rows are decoded into
// a band that starts off the boundary, kept in the cache, and copied into
// place.
constexpr size_t kCachedPictureBytes = 256 << 10;
constexpr size_t kCopyBandBytes = 32 << 10;
constexpr size_t kStoreAlign = 32;

struct JpegSource {
    jpeg_source_mgr pub;
    JOCTET* buffer;
    StreamReader* reader;
    int32_t size;
};

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

struct JpegLoadState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
};

// Loads run one at a time under the library lock.
struct JpegLoaderState {
    JOCTET inputBuffer[kInputBufferSize];
    alignas(kStoreAlign) JOCTET copyBand[kCopyBandBytes + kStoreAlign];
};
JpegLoaderState g_jpeg;

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    const int32_t pos = Tell(src->reader);
    const int32_t remain = pos < 0 ? 0 : src->size - pos;
    size_t n = remain >= int32_t(kInputBufferSize) ? kInputBufferSize : (remain > 0 ? size_t(remain) : 0);
    // A read that fails counts as the end of the data.
    if (n > 0 && !Read(src->reader, src->buffer, n)) n = 0;
    src->pub.next_input_byte = src->buffer;
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        std::memcpy(src->buffer, kEndOfImage, sizeof(kEndOfImage));
        n = sizeof(kEndOfImage);
    }
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

// The source needs no setting up (its first bytes are in the buffer) and no ending.
void NoSourceWork(j_decompress_ptr) {}

void ErrorExit(j_common_ptr cinfo) {
    JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->output_message)(cinfo);
    longjmp(err->jump, 1);
}

// The loaders write nothing to the log or the console.
void SilentMessage(j_common_ptr) {}

// The stream of size bytes whose first firstBytes are in the input buffer.
void SetJpegReadStream(j_decompress_ptr cinfo, StreamReader* reader, int32_t size, size_t firstBytes) {
    if (cinfo->src == nullptr) {
        JpegSource* src = static_cast<JpegSource*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
        src->buffer = g_jpeg.inputBuffer;
        cinfo->src = &src->pub;
    }
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    src->pub.init_source = NoSourceWork;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = NoSourceWork;
    src->pub.bytes_in_buffer = firstBytes;
    src->pub.next_input_byte = src->buffer;
    src->reader = reader;
    src->size = size;
}

// Every JPEG starts with the start-of-image marker; anything else is refused
// here, before the decompressor is set up. Reads the start of the stream of
// size bytes into the input buffer: the bytes read, or 0 when refused.
size_t ReadStartOfJpeg(StreamReader* reader, int32_t size) {
    const size_t n = size_t(size) < kFirstReadSize ? size_t(size) : kFirstReadSize;
    JOCTET* start = g_jpeg.inputBuffer;
    if (n < 2 || !Read(reader, start, n) || start[0] != 0xFF || start[1] != 0xD8) return 0;
    return n;
}

// The densest whole JPEG still spends a code on every block of every
// component: a sequential scan at least a one-bit DC code and a one-bit end
// of block, a progressive file at least a bit for its first DC scan. An
// arithmetic-coded file is held to that bit as well, though a flat one could
// spend less. Known once the header is read, before any buffer is made.
uint64_t DensestWholeJpegBytes(j_decompress_ptr cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocks += uint64_t(cinfo->comp_info[i].width_in_blocks) * cinfo->comp_info[i].height_in_blocks;
    const uint64_t bitsPerBlock = cinfo->progressive_mode || cinfo->arith_code ? 1 : 2;
    return (blocks * bitsPerBlock + 7) / 8;
}

int DecodeRows(JpegLoadState* st, StreamReader* reader, int32_t size, size_t firstBytes,
               const DecodedRowTarget* target) {
    j_decompress_ptr cinfo = &st->cinfo;
    if (setjmp(st->error.jump)) return -1;
    jpeg_create_decompress(cinfo);
    SetJpegReadStream(cinfo, reader, size, firstBytes);
    jpeg_read_header(cinfo, TRUE);
    // Four-channel files would come out as CMYK bytes, not colours.
    if (cinfo->num_components != 1 && cinfo->num_components != 3) return -1;
    jpeg_calc_output_dimensions(cinfo);
    const int components = cinfo->output_components;
    if (components != 1 && components != 3) return -1;
    if (!SizeOk("JPEG", cinfo->output_width, cinfo->output_height)) return DECODE_REFUSED_SIZE;
    if (!BytesOk(uint64_t(cinfo->output_width) * components, cinfo->output_height)) return -1;
    if (!FileHoldsPicture("JPEG", size, DensestWholeJpegBytes(cinfo), cinfo->output_width, cinfo->output_height))
        return DECODE_REFUSED_SIZE;
    const DecodedHeader header{int(cinfo->output_width), int(cinfo->output_height),
                               components == 1 ? DECODED_GREY : DECODED_COLOUR, nullptr, 0, false};
    DecodedRows rows{DECODED_ROWS_AS_FILE, nullptr, 0, 0};
    if (target->place(target->context, header, &rows) != 0) return -1;
    // libjpeg hands out blue, green, red (and an opaque fourth byte) itself:
    // rows go straight to where they belong.
    if (rows.form == DECODED_ROWS_FOUR_BYTES && components == 3) cinfo->out_color_space = JCS_EXT_BGRA;
    else if (components == 3) cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(cinfo);
    const JDIMENSION height = cinfo->output_height;
    const size_t rowBytes = size_t(cinfo->output_width) * size_t(cinfo->output_components);
    const size_t bandPitch = (rowBytes + kStoreAlign - 1) / kStoreAlign * kStoreAlign;
    const bool onBoundary = uintptr_t(rows.base) % kStoreAlign == 0 && rows.pitch % kStoreAlign == 0;
    const bool copied = components == 3 && onBoundary && rows.pitch * height <= kCachedPictureBytes &&
                        bandPitch * kBandRows <= kCopyBandBytes;
    JOCTET* const copyBand = g_jpeg.copyBand + kStoreAlign / 2;
    while (cinfo->output_scanline < height) {
        const JDIMENSION top = cinfo->output_scanline;
        JSAMPROW band[kBandRows];
        const JDIMENSION count = height - top < JDIMENSION(kBandRows) ? height - top : JDIMENSION(kBandRows);
        for (JDIMENSION i = 0; i < count; ++i)
            band[i] = copied ? copyBand + bandPitch * i : rows.base + rows.pitch * (top + i);
        const JDIMENSION made = jpeg_read_scanlines(cinfo, band, count);
        if (copied)
            for (JDIMENSION i = 0; i < made; ++i) std::memcpy(rows.base + rows.pitch * (top + i), band[i], rowBytes);
    }
    jpeg_finish_decompress(cinfo);
    return 0;
}

}  // namespace

int DecodeJpegRows(StreamReader* reader, const DecodedRowTarget* target) {
    const int32_t size = Size(reader);   // positions are absolute; the loader starts at 0
    const size_t firstBytes = ReadStartOfJpeg(reader, size);
    if (firstBytes == 0) return -1;
    JpegLoadState st;
    std::memset(&st, 0, sizeof(st));
    st.cinfo.err = jpeg_std_error(&st.error.pub);
    st.error.pub.error_exit = ErrorExit;
    st.error.pub.output_message = SilentMessage;
    const int result = DecodeRows(&st, reader, size, firstBytes, target);
    jpeg_destroy_decompress(&st.cinfo);
    return result;
}

int LoadJpegImage(StreamReader* reader, GraphImage* image) { return DecodeIntoImage(DecodeJpegRows, reader, image); }
