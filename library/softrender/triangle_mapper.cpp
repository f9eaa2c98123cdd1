// The triangle mapper: set-up of one affine textured or flat triangle, and quads as two triangles.
#include <cstdint>

#include "core/routines.h"
#include "softrender/softrender.h"
#include "softrender/triangle_walk.h"

using namespace softrender;

namespace {

// One pixel in the 18-bit fixed point the mapper works in; vertex positions, texel coordinates and
// edge slopes are all scaled by it.
constexpr int32_t kOne = 262144;
// Half a pixel, added to each vertex position before the edges are set up.
constexpr int32_t kHalf = 131072;

using FlatFn = void (*)(const TriangleJob&);
// Flat-fill walkers for 32-bit targets, indexed by the colour mode ColourModeToRun returns (0 to
// 4); kFlat16 holds the same modes for 16-bit targets.
constexpr FlatFn kFlat32[5] = {&FlatWalker<1, 0>::Run, &FlatWalker<1, 1>::Run, &FlatWalker<1, 2>::Run,
                               &FlatWalker<1, 3>::Run, &FlatWalker<1, 4>::Run};
constexpr FlatFn kFlat16[5] = {&FlatWalker<0, 0>::Run, &FlatWalker<0, 1>::Run, &FlatWalker<0, 2>::Run,
                               &FlatWalker<0, 3>::Run, &FlatWalker<0, 4>::Run};

// Exchange sort of the three indices by key; equal keys keep their order.
void SortIndices(const int32_t* key, int* order) {
    // Example: keys {5, 3, 3} end as order {1, 2, 0}, keys 3, 3, 5.
    order[0] = 0, order[1] = 1, order[2] = 2;
    for (int i = 0; i < 2; ++i)
        for (int k = i + 1; k < 3; ++k)
            if (key[order[i]] > key[order[k]]) {
                const int t = order[i];
                order[i] = order[k];
                order[k] = t;
            }
}

// The ratio in 18-bit fixed point, rounded by DoubleToInt: numerator 64 over det 32 gives 524288,
// two texels a pixel.
int32_t Gradient(int32_t numerator, int32_t det) { return DoubleToInt(262144.0 * double(numerator) / double(det)); }

// One segment from (xs, ys) to (xe, ye); false when it has no rows.
bool MakeSegment(int32_t xs, int32_t ys, int32_t xe, int32_t ye, int32_t* x, int32_t* slope, int32_t* rows) {
    // Whole rows the edge spans; an edge shorter than one row, or running upward, has none.
    const int32_t n = FixedWhole(WrapSub(ye, ys));
    // The slope is the fixed-point x change per row, truncated: from x 10.5 to 20.5 over four rows
    // it is 655360, 2.5 pixels a row.
    if (n <= 0) return false;
    *x = xs;
    *slope = WrapSub(xe, xs) / n;
    *rows = n;
    return true;
}

}  // namespace

void MemImgDrawPolygonBase(MEMIMG* dest, const MEMIMG* src, const MemImgVertex* vertices, int transFlag,
                           const MEMIMG* blendImage, uint32_t fillColor) {
    // A null source is allowed and means a flat fill in fillColor.
    if (dest == nullptr || vertices == nullptr || dest->Pixels == nullptr) return;
    if (src != nullptr && (src->Format != dest->Format || src->Pixels == nullptr)) return;
    // Palette and alpha targets are not drawn into, and only formats 0 and 1 are, the nonzero one
    // choosing the 32-bit tables.
    if (dest->PaletteFlag == 1 || dest->AlphaFlag == 1) return;
    if (dest->Format != 0 && dest->Format != 1) return;

    int32_t X[3], Y[3], U[3], V[3];
    for (int i = 0; i < 3; ++i) {
        // Positions gain half a pixel; texel coordinates do not, and stay zero for a flat fill.
        X[i] = WrapAdd(WrapMul(vertices[i].x, kOne), kHalf);
        Y[i] = WrapAdd(WrapMul(vertices[i].y, kOne), kHalf);
        U[i] = src ? WrapMul(vertices[i].u, kOne) : 0;
        V[i] = src ? WrapMul(vertices[i].v, kOne) : 0;
    }
    int a[3], b[3];
    // a lists the vertices left to right, b top to bottom.
    SortIndices(X, a);
    SortIndices(Y, b);

    TriangleJob job;
    // Texture gradients, from the vertices in X order.
    // Differences from the vertices themselves: their fixed-point positions wrap round from
    // 8192 pixels on.
    const MemImgVertex &p0 = vertices[a[0]], &p1 = vertices[a[1]], &p2 = vertices[a[2]];
    const int32_t dx1 = WrapSub(p1.x, p0.x), dx2 = WrapSub(p2.x, p0.x);
    const int32_t dy1 = WrapSub(p1.y, p0.y), dy2 = WrapSub(p2.y, p0.y);
    const int32_t du1 = src ? WrapSub(p1.u, p0.u) : 0, du2 = src ? WrapSub(p2.u, p0.u) : 0;
    const int32_t dv1 = src ? WrapSub(p1.v, p0.v) : 0, dv2 = src ? WrapSub(p2.v, p0.v) : 0;
    // Twice the signed area in whole pixels; zero means the vertices lie on one line, with nothing
    // to fill.
    const int32_t det = WrapSub(WrapMul(dy1, dx2), WrapMul(dy2, dx1));
    if (det == 0) return;
    // Solving u = u0 + dudx·dx + dudy·dy at the two other vertices by Cramer's rule gives these
    // gradients; the v pair likewise.
    job.dudx = Gradient(WrapSub(WrapMul(dy1, du2), WrapMul(dy2, du1)), det);
    job.dudy = Gradient(WrapSub(WrapMul(du1, dx2), WrapMul(dx1, du2)), det);
    job.dvdx = Gradient(WrapSub(WrapMul(dy1, dv2), WrapMul(dy2, dv1)), det);
    job.dvdy = Gradient(WrapSub(WrapMul(dv1, dx2), WrapMul(dx1, dv2)), det);
    // The texture plane is anchored at the leftmost vertex: its whole pixel and its texel.
    job.xr = FixedWhole(X[a[0]]);
    job.yr = FixedWhole(Y[a[0]]);
    job.u0 = U[a[0]];
    job.v0 = V[a[0]];

    // Edges, from the vertices in Y order.
    const int T = b[0], M = b[1], B = b[2];
    TriangleSide& L = job.left;
    TriangleSide& R = job.right;
    bool ok = true;
    // Flat top: both sides end at B, and the top vertex further left (T on a tie) starts the left
    // side.
    if (Y[T] == Y[M]) {
        const int lt = X[T] <= X[M] ? T : M, rt = lt == T ? M : T;
        L.segments = R.segments = 1;
        ok = MakeSegment(X[lt], Y[lt], X[B], Y[B], &L.x[0], &L.slope[0], &L.rows[0]) &&
             MakeSegment(X[rt], Y[rt], X[B], Y[B], &R.x[0], &R.slope[0], &R.rows[0]);
    } else if (Y[M] == Y[B]) {
        const int lb = X[M] <= X[B] ? M : B, rb = lb == M ? B : M;
        L.segments = R.segments = 1;
        ok = MakeSegment(X[T], Y[T], X[lb], Y[lb], &L.x[0], &L.slope[0], &L.rows[0]) &&
             MakeSegment(X[T], Y[T], X[rb], Y[rb], &R.x[0], &R.slope[0], &R.rows[0]);
    } else {
        const int32_t longRows = FixedWhole(WrapSub(Y[B], Y[T])), midRows = FixedWhole(WrapSub(Y[M], Y[T]));
        // A pair of vertices less than one row apart leaves nothing drawn.
        if (longRows == 0 || midRows == 0) return;
        // Slopes per row of the long edge T to B and of T to M. Example: T (0,0), M (-4,4), B
        // (4,8) give 0.5 and -1 pixels a row, so M lies left of the long edge and the left side
        // bends at M.
        const double sLong = double(WrapSub(X[B], X[T])) / double(longRows);
        const double sMid = double(WrapSub(X[M], X[T])) / double(midRows);
        if (sLong > sMid) {
            L.segments = 2;
            R.segments = 1;
            ok = MakeSegment(X[T], Y[T], X[M], Y[M], &L.x[0], &L.slope[0], &L.rows[0]) &&
                 MakeSegment(X[M], Y[M], X[B], Y[B], &L.x[1], &L.slope[1], &L.rows[1]) &&
                 MakeSegment(X[T], Y[T], X[B], Y[B], &R.x[0], &R.slope[0], &R.rows[0]);
        } else {
            L.segments = 1;
            R.segments = 2;
            // The right side's lower segment starts one fixed-point unit right of M.
            const int32_t xm = WrapAdd(X[M], 1);
            ok = MakeSegment(X[T], Y[T], X[B], Y[B], &L.x[0], &L.slope[0], &L.rows[0]) &&
                 MakeSegment(X[T], Y[T], X[M], Y[M], &R.x[0], &R.slope[0], &R.rows[0]) &&
                 MakeSegment(xm, Y[M], X[B], Y[B], &R.x[1], &R.slope[1], &R.rows[1]);
        }
    }
    // Any segment with no rows leaves the whole triangle undrawn.
    if (!ok) return;
    job.firstRow = FixedWhole(Y[T]);
    job.area = TargetArea(dest);
    // An empty target area leaves nothing to draw.
    if (job.area.right <= job.area.left || job.area.bottom <= job.area.top) return;
    const int fmt32 = dest->Format;
    job.dst = dest->Pixels;
    job.dstPitch = dest->Pitch;

    if (src == nullptr) {
        // A negative mode for the draw state's blend mode and parameter has no flat walker, so
        // nothing is drawn.
        const int mode = ColourModeToRun(MemImgDrawStateData.BlendMode, MemImgDrawStateData.BlendParam);
        if (mode < 0) return;
        // The fill colour goes through BrightenByTable for the target format before the walk.
        MakeColourCtx(&job.colour, BrightenByTable(fillColor, fmt32), fmt32);
        (fmt32 ? kFlat32 : kFlat16)[mode](job);
        return;
    }
    if (src->Width <= 0 || src->Height <= 0) return;
    // ChooseMember picks the textured walker from source, blend image and transparency; a negative
    // result has none.
    const int index = ChooseMember(src, blendImage, transFlag, CORE_MAPPED, fmt32);
    if (index < 0) return;
    MakePixelCtx(&job.ctx, src);
    // Source extents in the same fixed point as U and V: width 100 gives 26214400.
    job.limitU = uint64_t(uint32_t(src->Width)) << 18;
    job.limitV = uint64_t(uint32_t(src->Height)) << 18;
    job.src = src->Pixels;
    job.srcPitch = src->Pitch;
    job.blend = blendImage ? blendImage->Pixels : nullptr;
    job.blendPitch = blendImage ? blendImage->Pitch : 0;
    (fmt32 ? kTriangleTable32 : kTriangleTable16)[index](job);
}

void MemImgDrawRotaGraphPolygon(MEMIMG* dest, const MEMIMG* src, const int32_t* corners, int transFlag,
                                const MEMIMG* blendImage) {
    if (dest == nullptr || src == nullptr || corners == nullptr) return;
    // The padded bounding box of the four corners serves only to skip a picture wholly off the
    // target.
    int32_t minX = corners[0], maxX = corners[0], minY = corners[1], maxY = corners[1];
    for (int i = 1; i < 4; ++i) {
        const int32_t x = corners[i * 2], y = corners[i * 2 + 1];
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
    MemImgRect box{WrapSub(minX, 2), WrapSub(minY, 2), WrapAdd(maxX, 4), WrapAdd(maxY, 4)};
    if (!ClipToTarget(&box, dest)) return;
    const int32_t w = src->Width, h = src->Height;
    // Corners 0 to 3 take the source's top-left, top-right, bottom-left and bottom-right; the two
    // triangles share the diagonal from corner 1 to corner 2.
    const MemImgVertex first[3] = {{corners[0], corners[1], 0, 0}, {corners[2], corners[3], w, 0},
                                   {corners[4], corners[5], 0, h}};
    const MemImgVertex second[3] = {{corners[2], corners[3], w, 0}, {corners[4], corners[5], 0, h},
                                    {corners[6], corners[7], w, h}};
    // fillColor is not read, since src is non-null here.
    MemImgDrawPolygonBase(dest, src, first, transFlag, blendImage, 0);
    MemImgDrawPolygonBase(dest, src, second, transFlag, blendImage, 0);
}
