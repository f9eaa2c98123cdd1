// The rotated transfer: a whole source turned and scaled about a centre, or mirrored through the mapper.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

#include "core/routines.h"
#include "softrender/rotate_walk.h"
#include "softrender/softrender.h"

using namespace softrender;

namespace {

constexpr int32_t kOne = 262144;  // 1.0 in 18-bit fixed point
constexpr int kMapperRange = 8192;  // whole pixels the triangle mapper holds beside its fraction bits

// Truncated toward zero, held far past any target.
int64_t Whole64(float v) { return int64_t(std::clamp(v, -1e18f, 1e18f)); }

// Whether the walk finds each pixel of a box of `columns` x `rows` at its place: the row
// step fits 32 bits, and the position at + x step + y rowStep, taken modulo 2^32, lies below
// `limit` exactly where the position itself lies in [0, limit).
bool PlacesWithin32Bits(int64_t at, int64_t step, int64_t rowStep, int32_t columns, int32_t rows, uint64_t limit) {
    if (rowStep < INT32_MIN || rowStep > INT32_MAX) return false;
    const int64_t wrap = int64_t(1) << 32;
    const int64_t across = (columns - 1) * step, down = (rows - 1) * rowStep;
    const int64_t least = at + std::min<int64_t>(across, 0) + std::min<int64_t>(down, 0);
    const int64_t most = at + std::max<int64_t>(across, 0) + std::max<int64_t>(down, 0);
    return least >= std::min(int64_t(limit), wrap) - wrap && most < wrap;
}

}  // namespace

int MemImgDrawRotaGraphBase(MEMIMG* dest, const MEMIMG* src, int x, int y, float angle, float scale, int transFlag,
                            int turnFlag, const MEMIMG* blendImage) {
    if (dest == nullptr || src == nullptr || dest->Pixels == nullptr || src->Pixels == nullptr) return 0;
    if (dest->Format != src->Format || dest->PaletteFlag == 1 || dest->AlphaFlag == 1) return 0;
    if (src->Width <= 0 || src->Height <= 0) return 0;
    // A zero or non-finite scale, or a non-finite angle, has no picture to draw.
    if (!std::isfinite(angle) || !std::isfinite(scale) || scale == 0.0f) return 0;

    // A step of one target pixel must fit the walk's 32 bits of source position.
    if (!(std::fabs(float(kOne) / scale) < 2147483648.0f)) return -1;

    float sm, cm, sp, cp;
    SinCos(-angle, &sm, &cm);
    const int32_t Sm = FloatToInt(sm * 262144.0f), Cm = FloatToInt(cm * 262144.0f);
    SinCos(angle, &sp, &cp);
    const int32_t Sp = FloatToInt(sp * 262144.0f), Cp = FloatToInt(cp * 262144.0f);

    const uint32_t w = uint32_t(src->Width), h = uint32_t(src->Height);
    const float hw = float(w) * scale * 0.5f, hh = float(h) * scale * 0.5f;
    const float P = float(Cp) * hw, Q = float(Sp) * hw, R = float(Cp) * hh, S = float(Sp) * hh;
    // The corners in 64 bits: a big picture drawn large reaches past 2^31 in the fixed point.
    const float offX[4] = {S - P, -P - S, P - S, P + S}, offY[4] = {-R - Q, R - Q, R + Q, Q - R};
    int64_t cx[4], cy[4];
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(offX[i]) || !std::isfinite(offY[i])) return -1;
        cx[i] = int64_t(x) * kOne + Whole64(offX[i]);
        cy[i] = int64_t(y) * kOne + Whole64(offY[i]);
    }

    // Held well inside the int range; the target clips the box further. A picture wholly off the
    // target has nothing to draw, wherever its centre lies.
    auto bounded = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
    const int64_t minX = *std::min_element(cx, cx + 4), maxX = *std::max_element(cx, cx + 4);
    const int64_t minY = *std::min_element(cy, cy + 4), maxY = *std::max_element(cy, cy + 4);
    MemImgRect box{bounded(minX / kOne - 2), bounded(minY / kOne - 2), bounded(maxX / kOne + 4),
                   bounded(maxY / kOne + 4)};
    if (!ClipToTarget(&box, dest)) return 0;

    if (turnFlag) {
        // The triangle mapper holds corners within its fixed point's range only.
        for (int i = 0; i < 4; ++i)
            if (std::max(std::llabs(cx[i] / kOne), std::llabs(cy[i] / kOne)) >= kMapperRange) return -1;
        const int32_t corners[8] = {int32_t(cx[3] / kOne), int32_t(cy[3] / kOne), int32_t(cx[0] / kOne),
                                    int32_t(cy[0] / kOne), int32_t(cx[2] / kOne), int32_t(cy[2] / kOne),
                                    int32_t(cx[1] / kOne), int32_t(cy[1] / kOne)};
        MemImgDrawRotaGraphPolygon(dest, src, corners, transFlag, blendImage);
        return 0;
    }

    if (cy[0] == cy[1] && cy[1] == cy[2] && cy[2] == cy[3]) return 0;

    const int fmt32 = src->Format;
    if (fmt32 != 0 && fmt32 != 1) return 0;
    const int index = ChooseMember(src, blendImage, transFlag, CORE_MAPPED, fmt32);
    if (index < 0) return 0;

    // The walk steps through the source modulo 2^32. The positions are worked out in 64 bits,
    // as the step from the box's top to its bottom passes 2^31 where a tall picture is drawn
    // small; no position of the box may wrap round into the picture.
    const float stepU = float(Cp) / scale, stepV = float(Sm) / scale;
    const int32_t du = int32_t(stepU), dv = int32_t(stepV);
    const int64_t halfU = int64_t(w >> 1) * kOne, halfV = int64_t(h >> 1) * kOne;
    const int64_t dx = box.left - x;
    auto edgeU = [&](int64_t dy) { return int64_t(float(dx * Cm - dy * Sm) / scale) + halfU; };
    auto edgeV = [&](int64_t dy) { return int64_t(float(dy * Cm + dx * Sm) / scale) + halfV; };
    const int32_t rows = box.bottom - box.top, columns = box.right - box.left;
    const int64_t uTop = edgeU(box.top - y), vTop = edgeV(box.top - y);
    const int64_t Du = (edgeU(box.bottom - y) - uTop) / rows, Dv = (edgeV(box.bottom - y) - vTop) / rows;
    if (!PlacesWithin32Bits(uTop, du, Du, columns, rows, uint64_t(w) << 18) ||
        !PlacesWithin32Bits(vTop, dv, Dv, columns, rows, uint64_t(h) << 18))
        return -1;

    RotateJob job;
    MakePixelCtx(&job.ctx, src);
    const int destBytes = fmt32 ? 4 : 2;
    job.dst = dest->Pixels + std::ptrdiff_t(box.top) * dest->Pitch + std::ptrdiff_t(box.left) * destBytes;
    job.dstPitch = dest->Pitch;
    job.columns = columns;
    job.rows = rows;
    job.u0 = uint32_t(uTop);
    job.v0 = uint32_t(vTop);
    job.du = uint32_t(du);
    job.dv = uint32_t(dv);
    job.rowDu = uint32_t(Du);
    job.rowDv = uint32_t(Dv);
    job.limitU = uint64_t(w) << 18;
    job.limitV = uint64_t(h) << 18;
    job.src = src->Pixels;
    job.srcPitch = src->Pitch;
    job.blend = blendImage ? blendImage->Pixels : nullptr;
    job.blendPitch = blendImage ? blendImage->Pitch : 0;
    (fmt32 ? kRotateTable32 : kRotateTable16)[index](job);
    return 0;
}
