// The 3D system's start and end: the 3D object, device records, the
// texture-format table, texture surfaces of surface-data records and the
// table of 3D surfaces.
#include "graphics/direct3d/d3d_system.h"

#include <cstring>

#include "core/log.h"
#include "core/window.h"
#include "graphics/direct3d/d3d_road.h"
#include "graphics/direct3d/d3d_screen.h"
#include "graphics/graph_create_settings.h"
#include "graphics/graphics_core.h"
#include "graphics/graphics_handles.h"
#include "graphics/screen_settings.h"
#include "graphics/surface_data.h"
#include "softrender/color_data.h"

namespace {

// Capacity of the handle table of 3D surfaces, passed to InitializeHandleTable.
constexpr int kSurface3DSlots = 65536;

// All of this module's state in one object: the system record, device records indexed by the low
// 16 bits of a device handle, the 3D-surface handle table, the factory that makes the device
// object, and the road counters.
struct D3DSystemState {
    D3DSystem sys;
    D3DDeviceState devices[kD3DDevices];
    HandleTable surfaces;
    Device3DFactory factory = Device3DCreateGL;
    D3DRoadCounters counters;
};
// Built by a lambda so that currentDevice starts at -1 (no device) rather than 0, which would name
// slot 0 before any device exists.
D3DSystemState g_d3d = [] {
    D3DSystemState s{};
    s.sys.currentDevice = -1;
    s.factory = Device3DCreateGL;
    return s;
}();

// Compares only the red, green and blue masks with the screen's; the alpha mask is not checked.
bool SameMasks(const SurfacePixelFormat& a, const ColorData* screen) {
    return a.RBitMask == screen->RedMask && a.GBitMask == screen->GreenMask && a.BBitMask == screen->BlueMask;
}

// Stores the format and the colour data derived from it, and marks the entry present; a later call
// on the same entry overwrites it.
void SetEntry(int entry, const SurfacePixelFormat& f) {
    D3DTextureFormat& e = g_d3d.sys.textureFormat[entry];
    e.format = f;
    CreateColorDataFromPixelFormat(&e.color, &f);
    e.present = 1;
}

// Fills the table from the device's formats: plain 16- and 32-bit kinds
// (a later one wins only when it matches the screen), 4444, 8888 and 1555.
bool FillTextureFormats() {
    D3DTextureFormat* t = g_d3d.sys.textureFormat;
    // Zeroing clears every present flag, so an entry that nothing below fills stays absent unless
    // a fallback copies into it.
    std::memset(t, 0, sizeof(g_d3d.sys.textureFormat));
    const ColorData* screen = GetScreenColorData();
    SurfacePixelFormat f;
    // Enumeration stops at the first index for which the device reports no format.
    for (int i = 0; g_d3d.sys.object->TextureFormat(i, &f); ++i) {
        // FourCC formats and formats without RGB bits are skipped.
        if (f.Flags & SURFACE_PF_FOURCC || !(f.Flags & SURFACE_PF_RGB)) continue;
        // A format counts as having alpha only when it has both the alpha flag and a nonzero alpha
        // mask.
        const bool alpha = (f.Flags & SURFACE_PF_ALPHAPIXELS) && f.RGBAlphaBitMask;
        if (!alpha) {
            // A 16-bit opaque format goes to entry 0, a 32-bit one to entry 1, and any other
            // width, such as 24, is dropped. The first match fills the entry; a later one replaces
            // it only when its masks equal the screen's.
            const int entry = f.RGBBitCount == 16 ? 0 : f.RGBBitCount == 32 ? 1 : -1;
            if (entry >= 0 && (!t[entry].present || SameMasks(f, screen))) SetEntry(entry, f);
        } else if (f.RGBAlphaBitMask == 0xF000 && f.RGBBitCount == 16) {
            SetEntry(2, f);
        } else if (f.RGBAlphaBitMask == 0xFF000000u && f.RGBBitCount == 32) {
            // One 32-bit format with a top-byte alpha fills entry 3 (alpha channel) and entry 5
            // (alpha test), the 32-bit alpha kinds in GetTextureFormatIndex.
            SetEntry(3, f);
            SetEntry(5, f);
        } else if (f.RGBAlphaBitMask == 0x8000 && f.RGBBitCount == 16) {
            SetEntry(4, f);
        }
    }
    // Without a plain 16-bit format the start fails, since entry 0 is where the fallback chains
    // below end.
    if (!t[0].present) return false;
    // Fallbacks fill only absent entries, and they run in order, so chains resolve. With only
    // entries 0 and 2 present: 1 copies 0, 3 and 4 copy 2, 5 copies 3 (now 2's), 6 copies 0, 7
    // copies 1 (now 0's) and 8 copies 3.
    auto copy = [t](int to, int from) {
        if (!t[to].present) t[to] = t[from];
    };
    copy(1, 0);
    copy(3, 2);
    copy(4, 2);
    copy(5, 3);
    copy(6, 0);
    copy(7, 1);
    copy(8, 3);
    return true;
}

// Logs the texture size limits, the power-of-two and square-only caps, and the bit layout of
// entries 0 and 1 (opaque) and 2 and 3 (alpha channel), one tab level deeper.
void LogTextureFormats() {
    const D3DSystem& d = g_d3d.sys;
    ErrorLogTabAdd();
    ErrorLogFmtAdd("テクスチャ最大幅:%u 最小幅:%u ", unsigned(d.maxTextureSize), unsigned(d.minTextureSize));
    ErrorLogFmtAdd("描画制限: D_D3DPTEXTURECAPS_POW2 = %d  D_D3DPTEXTURECAPS_SQUAREONLY = %d ", d.caps.pow2Only,
                   d.caps.squareOnly);
    ErrorLogAdd("テクスチャピクセルフォーマット\n");
    ErrorLogAdd("\t通常グラフィック用\n");
    for (int i = 0; i < 2; ++i) {
        const ColorData& c = d.textureFormat[i].color;
        ErrorLogFmtAdd("\t\t BIT:%u  RED:%u  GREEN:%u  BLUE:%u ", unsigned(c.ColorBitDepth), unsigned(c.RedWidth),
                       unsigned(c.GreenWidth), unsigned(c.BlueWidth));
        ErrorLogFmtAdd("\t\t RED:%06x GREEN:%06x BLUE:%06x ", c.RedMask, c.GreenMask, c.BlueMask);
    }
    ErrorLogAdd("\tアルファチャンネル付きグラフィック用\n");
    for (int i = 2; i < 4; ++i) {
        const ColorData& c = d.textureFormat[i].color;
        ErrorLogFmtAdd("\t\t BIT:%u  ALPHA:%u  RED:%u  GREEN:%u  BLUE:%u ", unsigned(c.ColorBitDepth),
                       unsigned(c.AlphaWidth), unsigned(c.RedWidth), unsigned(c.GreenWidth), unsigned(c.BlueWidth));
        ErrorLogFmtAdd("\t\t ALPHA:%08x RED:%08x GREEN:%08x BLUE:%08x ", c.AlphaMask, c.RedMask, c.GreenMask,
                       c.BlueMask);
    }
    ErrorLogTabSub();
}

// The screen textures are given back before the object is deleted, and all pointers are nulled so
// that every object check afterwards sees the system as down. When the object is already null,
// only D3DScreenReset runs.
void ReleaseObject() {
    D3DSystem& d = g_d3d.sys;
    if (d.screen) d.object->ReleaseTexture(d.screen);
    if (d.frontScreen) d.object->ReleaseTexture(d.frontScreen);
    d.screen = nullptr;
    d.frontScreen = nullptr;
    D3DScreenReset();
    delete d.object;
    d.object = nullptr;
}

// Used for failures after the object exists: logs the text, tears the object down and gives -1.
int StartFailed(const char* text) {
    ErrorLogAdd(text);
    ReleaseObject();
    return -1;
}

// The device's texture of a surface-data record's kind.
Texture3D* MakeTexture(const SurfaceData* s) {
    // An absent or out-of-range entry for the kind gives null without calling the device.
    const SurfacePixelFormat* f = GetTexturePixelFormat(s->SurfaceKind);
    if (!f) return nullptr;
    Texture3D* t = g_d3d.sys.object->CreateTexture(s->Width, s->Height, f, s->Settings.DrawValidFlag, s->ZBufferFlag);
    return t;
}

}  // namespace

D3DSystem& GetD3DSystem() { return g_d3d.sys; }
D3DRoadCounters& GetD3DRoadCounters() { return g_d3d.counters; }
// Reads 1 only after InitializeDirect3D has finished, not merely once the object exists.
int GetDirect3DUpFlag() { return g_d3d.sys.object && g_d3d.sys.initialised ? 1 : 0; }
// A null factory restores the GL default.
void SetDevice3DFactory(Device3DFactory factory) { g_d3d.factory = factory ? factory : Device3DCreateGL; }

int InitializeDirect3D() {
    D3DSystem& d = g_d3d.sys;
    // A second start while the object exists fails instead of starting again.
    if (d.object) return -1;
    ErrorLogAdd("Direct3D 関連の初期化を行います\n");
    // Clears caps, the format table and the screen pointers, so currentDevice has to be set back
    // to -1 after this.
    std::memset(&d, 0, sizeof d);
    d.currentDevice = -1;
    ErrorLogAdd("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    d.object = g_d3d.factory(static_cast<PlatformWindow*>(GetMainWindowHandle()));
    if (!d.object) {
        ErrorLogAdd("Direct3Dオブジェクトの作成に失敗しました\n");
        return -1;
    }
    ErrorLogAdd("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得しました\n");
    d.caps = d.object->Caps();
    // Only graphics hardware is a 3D device: drawing on the processor is the
    // software renderer's work, and it does that faster. A driver that does
    // not name itself may well be the processor.
    if (d.caps.rendererKind != DEVICE3D_HARDWARE && !Device3DSoftwareAllowed()) {
        // Tells a renderer that reports itself as software apart from one that reports no kind;
        // both are refused unless software devices are allowed.
        if (d.caps.rendererKind == DEVICE3D_SOFTWARE)
            ErrorLogFmtAdd("描画デバイス %s はソフトウェアで描画するため使用しません"
                           "(ZOVAV_ALLOW_SOFTWARE_GL=1 で使用します)",
                           d.caps.renderer);
        else
            ErrorLogAdd("描画デバイスが名前を返さないため、ハードウェアか分からないので使用しません"
                        "(ZOVAV_ALLOW_SOFTWARE_GL=1 で使用します)\n");
        ReleaseObject();
        return -1;
    }
    const int depth = GetScreenColorBitDepth();
    // The screen depth must be 16 or 32 and must also be a set bit in renderDepths; a 32-bit
    // screen needs the value 32 present in that mask.
    if ((depth != 16 && depth != 32) || !(d.caps.renderDepths & depth))
        return StartFailed("現在の画面モードで使用できる描画デバイスが見つかりませんでした\n");
    // Only a 16-bit Z buffer is accepted.
    if (d.caps.zBufferDepth != 16) return StartFailed("使用可能なＺバッファが見つかりませんでした\n");
    if (!FillTextureFormats()) return StartFailed("使用可能なテクスチャフォーマットが見つかりませんでした\n");
    // The 3D back screen: screen-sized, of the screen's depth, with a Z buffer.
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    // Uses entry 1 for a 32-bit screen and entry 0 for a 16-bit one; the last two arguments are
    // what MakeTexture passes as DrawValidFlag and ZBufferFlag.
    d.screen = d.object->CreateTexture(w, h, GetTexturePixelFormat(depth == 32 ? 1 : 0), 1, 1);
    // The || order creates the surface table only after a device exists; any failure removes the
    // devices made so far and then the object.
    if (!d.screen || G_D3D_CreateDevice(d.screen) < 0 || InitializeSurface3DTable() != 0) {
        G_D3D_DeleteAllDevices();
        ReleaseObject();
        return -1;
    }
    // Uses the smaller of the minimum width and height; a device that reports 0 gets 32.
    d.minTextureSize = d.caps.minTextureWidth < d.caps.minTextureHeight ? d.caps.minTextureWidth
                                                                        : d.caps.minTextureHeight;
    if (d.minTextureSize == 0) d.minTextureSize = 32;
    // Uses the smaller of the maximum width and height; a reported 0 becomes 256.
    d.maxTextureSize = d.caps.maxTextureWidth < d.caps.maxTextureHeight ? d.caps.maxTextureWidth
                                                                        : d.caps.maxTextureHeight;
    if (d.maxTextureSize == 0) d.maxTextureSize = 256;
    // Four or more blend stages need no work texture; the device always has them.
    d.alphaModulateSwitch = 0;
    // Matches the ZFUNC that G_D3D_CreateDevice puts in each device record.
    d.zFunc = D3DCMP_LESSEQUAL;
    LogTextureFormats();
    ErrorLogAdd("Direct3D 関連の初期化は正常に終了しました\n");
    D3DScreenReset();
    // Set only after every step has succeeded, so GetDirect3DUpFlag stays 0 on any failure path.
    d.initialised = 1;
    RegisterDirect3DRoad(true);
    return 0;
}

int TerminateDirect3D() {
    D3DSystem& d = g_d3d.sys;
    // Ending when nothing is up succeeds at once.
    if (!d.object) return 0;
    ErrorLogAdd("Direct3D 関連の終了処理を行います\n");
    // The road is unregistered first. 3D surfaces are then deleted, forgetting their textures
    // while device records still exist. After that the scene ends and the records go, and only
    // then is the object released.
    RegisterDirect3DRoad(false);
    TerminateSurface3DTable();
    G_D3D_EndScene();
    G_D3D_DeleteAllDevices();
    ReleaseObject();
    d.initialised = 0;
    ErrorLogAdd("Direct3D 関連の終了処理は正常に終了しました\n");
    return 0;
}

D3DDeviceState* GetD3DDeviceState(int device) {
    // Only the low 16 bits choose the slot, so a handle of 0x10002 reaches slot 2. A negative
    // handle, or a system that is down, gives null.
    if (!g_d3d.sys.object || device < 0 || (device & 0xFFFF) >= kD3DDevices) return nullptr;
    D3DDeviceState& r = g_d3d.devices[device & 0xFFFF];
    // A deleted slot is zeroed, so it reads as absent.
    return r.present ? &r : nullptr;
}

// Gives null while currentDevice is -1.
D3DDeviceState* GetCurrentD3DDeviceState() { return GetD3DDeviceState(g_d3d.sys.currentDevice); }

int G_D3D_CreateDevice(Texture3D* target) {
    D3DSystem& d = g_d3d.sys;
    if (!d.object) return -1;
    int slot = 0;
    while (slot < kD3DDevices && g_d3d.devices[slot].present) ++slot;
    if (slot == kD3DDevices) return -1;
    ErrorLogAdd("３Ｄデバイスを作成します... ");
    D3DDeviceState& r = g_d3d.devices[slot];
    // The record is cleared before SetRenderTarget, so a failure leaves present at 0 and the slot
    // stays free.
    std::memset(&r, 0, sizeof r);
    if (d.object->SetRenderTarget(target) != 0) {
        ErrorLogAdd("３Ｄデバイスの作成に失敗しました\n");
        return -1;
    }
    ErrorLogAdd("３Ｄデバイスの作成に成功しました\n");
    r.device = d.object;
    r.firstTarget = r.currentTarget = target;
    // Every vertex starts at z 0 and rhw 1, the two-texture ones with a white specular.
    for (int f = 0; f < 3; ++f) {
        const int size = D3DBatchVertexSize(f);
        for (int i = 0; i < D3DBatchCapacity(f); ++i) {
            float zr[2] = {0.0f, 1.0f};
            std::memcpy(&r.batch[f][size_t(i) * size + 8], zr, 8);
            if (f == 2) std::memset(&r.batch[f][size_t(i) * size + 20], 0xFF, 4);
        }
    }
    for (int s = 0; s < kD3DStages; ++s) {
        r.stageTexture[s] = nullptr;
        // Each stage starts as alpha and colour: texture, diffuse, disabled, in the order
        // stageState stores them.
        const int start[6] = {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                              D3DTOP_DISABLE};
        std::memcpy(r.stageState[s], start, sizeof start);
    }
    r.state[D3DC_CULLMODE] = D3DCULL_NONE;
    r.state[D3DC_SHADEMODE] = D3DSHADE_FLAT;
    r.state[D3DC_ZFUNC] = D3DCMP_LESSEQUAL;
    r.state[D3DC_ALPHAFUNC] = D3DCMP_GREATER;
    r.state[D3DC_SRCBLEND] = D3DBLEND_SRCALPHA;
    r.state[D3DC_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    r.state[D3DC_BLENDOP] = D3DBLENDOP_ADD;
    r.state[D3DC_TEXTUREFACTOR] = 0xFFFFFFFF;
    r.addressMode = D3DTADDRESS_CLAMP;
    r.alphaTestSwitch = 1;
    r.blendParam = -1;
    r.blendDirty = 1;
    // The batch starts empty, in format 1, with its write pointer at the start of that format's
    // buffer.
    r.batchFormat = 1;
    r.batchType = D3DPT_TRIANGLELIST;
    r.batchWrite = r.batch[1];
    // Set before the resend below, because those calls look the record up by slot.
    r.present = 1;
    // With a null target no viewport is sent, and the record's viewport stays zero.
    if (target) {
        int w = 0, h = 0;
        GetScreenSize(&w, &h);
        r.viewport = Device3DViewport{0, 0, w, h, 0.0f, 1.0f};
        d.object->SetViewport(r.viewport);
    }
    // The new device becomes current even when another device was current.
    d.currentDevice = slot;
    // Everything the record caches goes to the device once.
    r.forceResend = 1;
    G_D3D_ResendDeviceStates(slot);
    G_D3D_SetupBlendState(slot);
    r.forceResend = 0;
    return slot;
}

int G_D3D_DeleteDevice(int device) {
    D3DDeviceState* r = GetD3DDeviceState(device);
    if (!r) return -1;
    // Zeroing drops the record's pointers; the shared device object itself is not released here.
    std::memset(r, 0, sizeof *r);
    // currentDevice is cleared only when it equals the handle exactly as given.
    if (g_d3d.sys.currentDevice == device) g_d3d.sys.currentDevice = -1;
    ErrorLogAdd("３Ｄデバイスの削除は正常に終了しました\n");
    return 0;
}

int G_D3D_DeleteAllDevices() {
    for (int i = 0; i < kD3DDevices; ++i)
        if (g_d3d.devices[i].present) G_D3D_DeleteDevice(i);
    return 0;
}

// Example: secondKind 0, alphaChannel 0, alphaTest 1 and bits32 1 give entry 5; with secondKind
// set, either alpha flag gives entry 8 whatever the depth.
int GetTextureFormatIndex(int alphaChannel, int alphaTest, int bits32, int secondKind) {
    if (secondKind) return alphaChannel || alphaTest ? 8 : (bits32 ? 7 : 6);
    if (alphaChannel) return bits32 ? 3 : 2;
    if (alphaTest) return bits32 ? 5 : 4;
    return bits32 ? 1 : 0;
}

const SurfacePixelFormat* GetTexturePixelFormat(int entry) {
    // Both getters give null for an out-of-range or absent entry.
    if (entry < 0 || entry >= kD3DTextureFormats || !g_d3d.sys.textureFormat[entry].present) return nullptr;
    return &g_d3d.sys.textureFormat[entry].format;
}

const ColorData* GetTextureColorData(int entry) {
    if (entry < 0 || entry >= kD3DTextureFormats || !g_d3d.sys.textureFormat[entry].present) return nullptr;
    return &g_d3d.sys.textureFormat[entry].color;
}

int D3DCreateTextureSurface(SurfaceData* s) {
    if (!g_d3d.sys.object) return -1;
    const GraphSurfaceSettings& st = s->Settings;
    // secondKind is 0 here, so only entries 0 to 5 are chosen.
    s->SurfaceKind = GetTextureFormatIndex(st.AlphaFlag, st.AlphaTestFlag, st.ColorBitDepth == 32, 0);
    s->Texture = MakeTexture(s);
    if (!s->Texture) return -1;
    // Texels equal to the transparent colour of an opaque kind are cut
    // while the colour key is on; alpha kinds carry their own transparency.
    if (st.AlphaFlag || st.AlphaTestFlag) return 0;
    const ColorData* c = GetTextureColorData(s->SurfaceKind);
    // The packed transparent colour, with every alpha and NoneMask bit of the entry set.
    const uint32_t key = PackTransColor(c, s->TransColor) | c->AlphaMask | c->NoneMask;
    g_d3d.sys.object->SetColorKey(s->Texture, 1, key);
    return 0;
}

int D3DLockTextureSurface(SurfaceData* s, const SurfaceRect* rect, int* pitch, void** pixels) {
    if (!g_d3d.sys.object || !s->Texture) return -1;
    // Queued vertices are drawn first, because they may still sample this texture.
    G_D3D_RenderVertex(D3DFlush::TextureAccess);
    return g_d3d.sys.object->LockTexture(s->Texture, rect, pitch, pixels);
}

int D3DUnlockTextureSurface(SurfaceData* s) {
    if (!g_d3d.sys.object || !s->Texture) return -1;
    return g_d3d.sys.object->UnlockTexture(s->Texture);
}

int D3DFillTextureSurface(SurfaceData* s, int red, int green, int blue, int alpha) {
    if (!g_d3d.sys.object || !s->Texture) return -1;
    const ColorData* c = GetTextureColorData(s->SurfaceKind);
    // A null rect fills the whole texture; the colour is packed in the layout of the surface's
    // entry.
    return g_d3d.sys.object->FillTexture(s->Texture, nullptr, PackColorData(c, red, green, blue, alpha));
}

void D3DReleaseTextureSurface(SurfaceData* s) {
    // The pointer is nulled even when the system is down and nothing is released.
    if (g_d3d.sys.object && s->Texture) g_d3d.sys.object->ReleaseTexture(s->Texture);
    s->Texture = nullptr;
}

int InitializeSurface3DTable() {
    return InitializeHandleTable(&g_d3d.surfaces, ZV_HANDLE_SURFACE3D, kSurface3DSlots, sizeof(Surface3DData),
                                 "３Ｄグラフィックの数が許容量を越えました。\n",
                                 "メモリの確保に失敗しました in AddSurface3DData \n");
}

int TerminateSurface3DTable() {
    HandleTable& t = g_d3d.surfaces;
    // A table that was never set up has nothing to delete.
    if (t.records == nullptr) return 0;
    // Every live slot below nextSlot is deleted through its handle, so the surface-data references
    // are dropped as well.
    for (int slot = 0; slot < t.nextSlot; ++slot)
        if (t.records[slot]) DeleteSurface3DData(HandleOfSlot(&t, slot));
    return TerminateHandleTable(&t);
}

Surface3DData* GetSurface3DData(int handle) {
    return static_cast<Surface3DData*>(CheckHandle(&g_d3d.surfaces, handle));
}

int AddSurface3DData(const GraphSurfaceSettings* settings, int width, int height, uint32_t transColor, int x, int y,
                     int w, int h, int offsetU, int offsetV, uint32_t flags, const Surface3DData* parent, int u,
                     int v) {
    if (!g_d3d.sys.object) return ErrorLogAdd("３Ｄグラフィックエンジンが初期化されていません\n");
    int surface = -1;
    // A child piece shares its parent's surface data and takes a reference to it. Otherwise new
    // surface data is made from a copy of the settings with TextureFlag forced on, so the caller's
    // settings are left unchanged.
    if (parent) {
        surface = parent->surfaceData;
        if (IncSurfaceRefCount(surface) < 0) return -1;
    } else {
        GraphSurfaceSettings st = *settings;
        st.TextureFlag = 1;
        surface = AddSurfaceData(1, width, height, transColor, &st);
        if (surface < 0) return -1;
    }
    // If no handle is free, the reference just taken is dropped, and the data is deleted when its
    // count falls to 0.
    const int handle = AddHandle(&g_d3d.surfaces, -1);
    if (handle < 0) {
        if (DecSurfaceRefCount(surface) <= 0) DeleteSurfaceData(surface);
        return -1;
    }
    Surface3DData* r = GetSurface3DData(handle);
    const SurfaceData* sd = GetSurfaceData(surface);
    r->x = uint16_t(x);
    r->y = uint16_t(y);
    r->u = uint16_t(u);
    r->v = uint16_t(v);
    // Offsets accumulate through the parent: a parent offsetU of 64 and a child's 16 give 80. All
    // of these values are cut to 16 bits.
    r->offsetU = uint16_t(offsetU + (parent ? parent->offsetU : 0));
    r->offsetV = uint16_t(offsetV + (parent ? parent->offsetV : 0));
    r->width = uint16_t(w);
    r->height = uint16_t(h);
    r->flags = flags;
    r->surfaceData = surface;
    const float W = float(sd->Width), H = float(sd->Height);
    // Bit 0 of i picks the right edge and bit 1 the bottom, giving top-left, top-right,
    // bottom-left, bottom-right. UVs are divided by the whole surface size, so u 32 and w 64 on a
    // 256-wide surface give 0.125 and 0.375.
    for (int i = 0; i < 4; ++i) {
        const int dx = i & 1 ? w : 0, dy = i & 2 ? h : 0;
        r->vertex[i] = D3DVertexTex1{float(x + dx), float(y + dy), 0.0f, 1.0f, 0xFFFFFFFFu, float(u + dx) / W,
                                     float(v + dy) / H};
    }
    return handle;
}

int DeleteSurface3DData(int handle) {
    Surface3DData* r = GetSurface3DData(handle);
    if (!r) return -1;
    // Only the last reference deletes the data, and its texture is forgotten first so that no
    // device record or queued batch keeps it.
    if (DecSurfaceRefCount(r->surfaceData) <= 0) {
        const SurfaceData* s = GetSurfaceData(r->surfaceData);
        if (s && s->Texture) G_D3D_ForgetTexture(s->Texture);
        DeleteSurfaceData(r->surfaceData);
    }
    // Lets whoever registered lostFlag see that the surface is gone.
    if (r->lostFlag) *r->lostFlag = 1;
    SubHandle(&g_d3d.surfaces, handle);
    LowerHandleHint(&g_d3d.surfaces, HandleSlot(handle));
    return 0;
}

int LockSurface3D(int handle, int* pitch, void** pixels, const SurfaceRect* rect) {
    const Surface3DData* r = GetSurface3DData(handle);
    // Locks the shared surface data, not just this piece; the caller chooses the rect.
    return r ? LockSurfaceData(r->surfaceData, pitch, pixels, 0, rect, nullptr) : -1;
}

int UnlockSurface3D(int handle) {
    const Surface3DData* r = GetSurface3DData(handle);
    return r ? UnlockSurfaceData(r->surfaceData) : -1;
}
