// Movie picture seek over FFmpeg: looks up the key frame to decode from in
// the packets (undecoded), among the key frames earlier seeks met, stepping
// further back where none is found; places the demuxer there, holding the
// packets read from the key frame on (a few MiB at most); and decodes the
// first frame from there. Where the time map has not been learnt up to a
// seek's time, it is read on to it first, within a bound of bytes.
#include "platform/movie_picture_ffmpeg.h"

#include <algorithm>

namespace {

constexpr int64_t kFirstStepBackUs = 1000000;
// A seek may read the picture's packets this many times over, and a second
// more: a seek far from its key frame reads them about twice.
constexpr int64_t kSeekPasses = 4;
constexpr int64_t kSeekSpareUs = 1000000;
// It may read the file's bytes twice over, and a MiB more: the demuxer's
// own search for a place reads the file too, in a damaged one anew for
// each place tried, where the packets read are few. And twice over what it
// must read from its key frame to its time: packets that outgrow the hold
// are read again from the key frame, and the demuxer may search for the
// place anew (a still picture's one key frame with a file of tiny packets
// after it, read four times over).
constexpr int64_t kSeekBytePasses = 2;
constexpr int64_t kSeekSpareBytes = int64_t(1) << 20;

// The bytes a seek to a stream time must read from its key frame, where the
// container's index names one before the time: from there to the first
// entry past the time, or to the end of the input; else 0.
int64_t BytesFromKeyFrame(MovieStream* s, int64_t us) {
    const PictureTrack* t = &s->pic;
    const int64_t size = t->demux.sourceSize;
    if (t->demux.times != nullptr || size < 0) return 0;
    AVStream* st = t->demux.format->streams[t->index];
    // Searched as MoveDemuxer searches it, by decode times.
    const int64_t ts = TrackTs(t, std::min(us, kFarthestUs)) - t->reorderTs;
    const int key = av_index_search_timestamp(st, ts, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* from = key >= 0 ? avformat_index_get_entry(st, key) : nullptr;
    if (from == nullptr || from->pos < 0) return 0;
    const int past = av_index_search_timestamp(st, ts + 1, AVSEEK_FLAG_ANY);
    const AVIndexEntry* to = past >= 0 ? avformat_index_get_entry(st, past) : nullptr;
    return std::clamp<int64_t>((to != nullptr && to->pos > from->pos ? to->pos : size) - from->pos, 0, size);
}

// ---- look up: the key frames met ---------------------------------------------

void NoteKeyFrame(PictureTrack* t, const KeyFrame& k) {
    const auto at = std::lower_bound(t->keys.begin(), t->keys.end(), k.seekUs,
                                     [](const KeyFrame& a, int64_t us) { return a.seekUs < us; });
    if (at != t->keys.end() && at->seekUs == k.seekUs) at->clearUs = std::max(at->clearUs, k.clearUs);
    else t->keys.insert(at, k);
}

// The next place to look from: a step further back, or nearer a key frame
// met before that shows by the limit.
int64_t StepBack(const PictureTrack* t, int64_t from, int64_t step, int64_t limitUs) {
    int64_t to = std::max<int64_t>(0, from - step);
    for (const KeyFrame& k : t->keys)
        if (k.seekUs < from && k.showUs <= limitUs) to = std::max(to, k.seekUs);
    return to;
}

// ---- place: the demuxer and the hold -----------------------------------------

// Moves the demuxer to the last place it finds at or before a track time, or
// to the first bytes, or by the index to the track's first packet (which
// starts the decode, whether or not the index marks it as a key frame);
// what it held goes with the old place.
bool MoveDemuxer(PictureTrack* t, int64_t us, bool toFirstByte, bool toTrackStart = false) {
    const int64_t target = TrackTs(t, us);
    // Where the times are mapped, the map's places say where a time lies
    // (times that restart tell the demuxer's own search nothing).
    bool moved = false;
    if (toFirstByte) moved = av_seek_frame(t->demux.format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    else if (toTrackStart)
        moved = av_seek_frame(t->demux.format, t->index, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
    else if (t->demux.times != nullptr) moved = MoveToPlace(&t->demux, av_rescale_q(target, t->timeBase, AV_TIME_BASE_Q));
    // A track timed by decode times alone shows each frame a reordering
    // later than the packet it decodes from: its index is searched by that.
    else moved = av_seek_frame(t->demux.format, t->index, target - t->reorderTs, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!moved) return false;
    DropHeldPackets(t);
    t->movedToUs = us;
    t->movedToFirstByte = toFirstByte;
    t->movedToTrackStart = toTrackStart;
    t->readEndUs = -1;
    t->readAll = t->passing = false;
    return true;
}

// What tells a packet from the others the demuxer gives from the same place.
struct PacketMark {
    int64_t dts = AV_NOPTS_VALUE, pts = AV_NOPTS_VALUE, pos = -1;
    int size = 0;
    bool Is(const AVPacket* p) const { return p->dts == dts && p->pts == pts && p->pos == pos && p->size == size; }
};

// Moves the demuxer back to its last place and reads up to a key frame's
// packet again, which is held; the decoder reads on from the demuxer. The
// look ends at a packet that begins past `block`, the last byte position met
// at or before the key frame the first time (when one was). Where the times
// are mapped, the map has learnt more since that move and may place its time
// past the key frame: it goes to the key frame's own place. Landed in the
// key frame's block, an MPEG stream's parser may give the end of the frame
// before as a packet of its own, with the block's place and times, and the
// key frame after it with neither: it takes those it had the first time.
bool HoldKeyFrameAgain(PictureTrack* t, const PacketMark& key, int64_t keySeekUs, int64_t block) {
    AVPacket* p = av_packet_alloc();
    bool found = false;
    const bool byMap = t->demux.times != nullptr && !t->movedToFirstByte && !t->movedToTrackStart;
    if (p != nullptr && MoveDemuxer(t, byMap ? keySeekUs : t->movedToUs, t->movedToFirstByte, t->movedToTrackStart)) {
        int64_t piecePos = -1;   // where the packet before began
        while (ReadTrackPacket(&t->demux, t->index, p)) {
            const bool split = p->pos < 0 && p->pts == AV_NOPTS_VALUE && piecePos == key.pos && p->size == key.size;
            found = ((p->flags & AV_PKT_FLAG_KEY) || t->movedToTrackStart) && (key.Is(p) || split);
            if (found && split) {
                p->pos = key.pos;
                p->pts = key.pts;
                p->dts = key.dts;
            }
            if (found || (block >= 0 && p->pos > block)) break;
            piecePos = p->pos;
            av_packet_unref(p);
        }
    }
    if (found) t->held.push_back(p);
    else av_packet_free(&p);
    return found;
}

// An MPEG video packet that does not begin with a header (of a sequence, a
// group or a picture) is the end of a frame: its slices. Other codecs tell
// none.
bool EndsAFrameBegunBefore(const PictureTrack* t, const AVPacket* p) {
    const AVCodecID id = t->demux.format->streams[t->index]->codecpar->codec_id;
    if (id != AV_CODEC_ID_MPEG1VIDEO && id != AV_CODEC_ID_MPEG2VIDEO) return false;
    const bool header = p->size >= 4 && p->data[0] == 0 && p->data[1] == 0 && p->data[2] == 1 &&
                        (p->data[3] == 0x00 || p->data[3] >= 0xB0);
    return !header;
}

// Reads the track's packets from the demuxer's place, without decoding them,
// up to the first one past a time, and holds those from the last key frame
// that shows by then (with `first`: the first one met, whenever it shows).
// When they outgrow a few MiB, only the key frame's is held and the demuxer
// is left after it. Every key frame met is noted, and the time of the first
// packet read (AV_NOPTS_VALUE: none). False when there is none.
bool HoldFromKeyFrame(PictureTrack* t, int64_t limitUs, bool first, KeyFrame* found, int64_t* firstUs) {
    *firstUs = AV_NOPTS_VALUE;
    bool have = false, met = false, inStep = false;
    KeyFrame last{};                    // the last key frame met
    int placed = 0;                     // packets that begin at a known byte of the file
    int64_t packetUs = AV_NOPTS_VALUE;  // a packet without a time follows the one before
    // Past kMostHeldBytes none is held: the key frame's packet is read again.
    size_t heldBytes = 0;
    bool spilled = false;
    PacketMark keyMark;
    int64_t lastPos = -1, keyBlock = -1;
    int read = 0;       // packets read
    PacketMark piece;   // the first one read, where it ends a frame begun before
    AVPacket* next = nullptr;   // read ahead
    for (;;) {
        AVPacket* p = next != nullptr ? next : av_packet_alloc();
        if (p == nullptr) break;
        if (next == nullptr && !ReadTrackPacket(&t->demux, t->index, p)) {
            av_packet_free(&p);
            // To the end no other key frame follows the last one; a read cut
            // short by the seek's bound or a stop knows none past its last packet.
            last.clearUs = !ReadCutShort(&t->demux) ? INT64_MAX : std::max(last.showUs, packetUs);
            break;
        }
        next = nullptr;
        // Placed in a key frame's block, an MPEG stream's parser may give the
        // end of the frame before as a packet of its own, with the block's
        // place and times, and the key frame after it with neither: they are
        // the key frame's (else it is passed over, and the search steps back
        // to before the place the map found). A whole frame first in the
        // block has them as its own; and the times guessed for frames after
        // it in the same block are not in step: the packet after it must
        // begin a block of its own.
        if ((p->flags & AV_PKT_FLAG_KEY) && read == 1 && p->pos < 0 && p->pts == AV_NOPTS_VALUE &&
            piece.pos >= 0 && piece.pts != AV_NOPTS_VALUE) {
            next = av_packet_alloc();
            if (next != nullptr && !ReadTrackPacket(&t->demux, t->index, next)) av_packet_free(&next);
            if (next != nullptr && next->pos >= 0) {
                p->pos = piece.pos;
                p->pts = piece.pts;
                p->dts = piece.dts;
            }
        }
        if (read++ == 0 && EndsAFrameBegunBefore(t, p)) piece = PacketMark{p->dts, p->pts, p->pos, p->size};
        const int64_t decodeTs = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        const int64_t showTs = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (decodeTs != AV_NOPTS_VALUE) packetUs = TrackUs(t, decodeTs);
        else if (packetUs != AV_NOPTS_VALUE) packetUs += t->frameUs;
        if (*firstUs == AV_NOPTS_VALUE) *firstUs = packetUs;
        // At the track's start its first packet starts the decode.
        const bool key = (p->flags & AV_PKT_FLAG_KEY) || (t->movedToTrackStart && !met);
        if (p->pos >= 0) lastPos = p->pos;
        // After a seek the demuxer may give the first packets times it guessed
        // from a piece of a frame (MPEG program streams): a key frame that
        // begins a block of the file has the block's own, and from a second
        // block on the guesses are in step again.
        if (p->pos >= 0 && (key || ++placed >= 2)) inStep = true;
        if (key && inStep && showTs != AV_NOPTS_VALUE) {
            const KeyFrame k{TrackUs(t, decodeTs), TrackUs(t, showTs), TrackUs(t, showTs)};
            if (met) {
                last.clearUs = k.showUs - 1;
                NoteKeyFrame(t, last);
            }
            met = true;
            last = k;
            if (k.showUs <= limitUs || (first && !have)) {
                DropHeldPackets(t);
                have = true;
                *found = k;
                heldBytes = 0;
                spilled = false;
                keyMark = PacketMark{p->dts, p->pts, p->pos, p->size};
                keyBlock = lastPos;
            }
        }
        if (have && !spilled) {
            t->held.push_back(p);
            heldBytes += HeldCost(p);
            spilled = heldBytes > kMostHeldBytes;
            if (spilled) DropHeldPackets(t);
        } else {
            av_packet_free(&p);
        }
        if (packetUs != AV_NOPTS_VALUE && packetUs > limitUs && (have || !first)) {
            // Any key frame after this packet decodes, so shows, later.
            last.clearUs = packetUs - 1;
            break;
        }
    }
    // Read ahead past the last one held, it is the decoder's next.
    if (next != nullptr && have && !spilled) t->held.push_back(next);
    else av_packet_free(&next);
    if (met) NoteKeyFrame(t, last);
    return have && (!spilled || HoldKeyFrameAgain(t, keyMark, found->seekUs, keyBlock));
}

// Moves the demuxer to a time (or the first bytes) and holds the packets
// from the last key frame after it that shows by a limit (from the start,
// the first one whenever it shows); the decoder starts anew from them. Tells
// the time of the first packet read there, AV_NOPTS_VALUE where none was.
bool PlaceAtKeyFrame(MovieStream* s, int64_t from, bool toFirstByte, int64_t limitUs, int64_t placeUs, KeyFrame* key,
                     int64_t* landedUs) {
    PictureTrack* t = &s->pic;
    *landedUs = AV_NOPTS_VALUE;
    const bool held = !SeekOutOfWork(s) && MoveDemuxer(t, from, toFirstByte) &&
                      HoldFromKeyFrame(t, limitUs, from == 0, key, landedUs);
    // At the start by the index, the track's first packet where the
    // demuxer's own search finds no key frame, or leaves it where none
    // follows (after a read to the end, where the index marks none by the
    // time): the play from the open starts there too.
    const bool byIndex = !toFirstByte && t->demux.times == nullptr;
    if (!held && (SeekOutOfWork(s) || from != 0 || !byIndex || !MoveDemuxer(t, 0, false, true) ||
                  !HoldFromKeyFrame(t, limitUs, true, key, landedUs)))
        return false;
    ResetDecoder(s, placeUs);
    return true;
}

// ---- read on: the time map up to a seek's time ------------------------------

// The joined time of the container the map is to reach for a seek to a
// stream time (held to a century).
int64_t MapNeededUs(const PictureTrack* t, int64_t us) {
    return av_rescale_q(TrackTs(t, std::min(us, kFarthestUs)), t->timeBase, AV_TIME_BASE_Q);
}

// ---- decode: the first frame from the place ---------------------------------

// The first frame read shows by a time and tells it: a decoder's last frame,
// drained, may carry no time, which the frames before it would have given.
bool StartsBy(const MovieStream* s, int64_t us) {
    return s->next->best_effort_timestamp != AV_NOPTS_VALUE && s->nextUs <= us;
}

}  // namespace

// Its payload's whole buffer, its side data and their records: for the tiny
// packets of a still picture the records weigh as much as the payload.
size_t HeldCost(const AVPacket* p) {
    constexpr size_t kRecords = sizeof(AVPacket) + 2 * sizeof(AVBufferRef) + 64;   // and their allocations
    size_t cost = kRecords + (p->buf ? p->buf->size : size_t(p->size) + AV_INPUT_BUFFER_PADDING_SIZE);
    for (int i = 0; i < p->side_data_elems; ++i) cost += sizeof(AVPacketSideData) + p->side_data[i].size;
    return cost;
}

bool SeekReadsOnlyTheMap(const MovieStream* s, int64_t us) {
    const PictureTrack* t = &s->pic;
    return t->demux.times == nullptr || MapReaches(t->demux.times.get(), MapNeededUs(t, us));
}

int64_t MapLengthOnTrackUs(const MovieStream* s) {
    const PictureTrack* t = &s->pic;
    if (t->demux.times == nullptr) return 0;
    const int64_t us = MapLengthUs(t->demux.times.get(), t->demux.sourceSize);
    return us > 0 ? std::max<int64_t>(0, TrackUs(t, av_rescale_q(us, AV_TIME_BASE_Q, t->timeBase))) : 0;
}

bool ReadMapTowards(MovieStream* s, const MovieSeek& seek, int64_t bytes) {
    PictureTrack* t = &s->pic;
    const int64_t neededUs = MapNeededUs(t, seek.toUs);
    // The call starts from the last place learnt before it, or a new stretch
    // placed near it (the decoder's own place may lie far behind), placed
    // further back while the key frame before the target lies before it; the
    // thread reads on from where the call stopped.
    const bool onTheCall = seek.state == MovieSeekState::OnTheCall;
    int64_t left = bytes;
    for (int64_t leadUs = kLeastLeadUs;; leadUs *= 2) {
        if (onTheCall && !PlaceNear(&t->demux, neededUs, leadUs)) return true;
        const int64_t from = t->demux.movedTo;
        // Held to the bytes within a read too: one over a long damaged
        // stretch would read all of it before it gives a packet.
        t->demux.bytesLeft = left;
        const bool reached = ReadMapOn(&t->demux, neededUs, left);
        left = t->demux.bytesLeft;
        t->demux.bytesLeft = -1;
        // The bound cut the read, not the input's end: it reads on next time.
        if (!reached) t->demux.format->pb->eof_reached = 0;
        if (!reached || !onTheCall || leadUs >= kMostLeadUs || left <= 0 ||
            PlacedFrom(t->demux.times.get(), neededUs, from))
            return reached;
    }
}

void BoundSeekWork(MovieStream* s, int64_t us, bool wayBack) {
    // The way back goes where the movie stood, to a frame it found there.
    const int64_t share = wayBack ? 2 : 1;
    // The length the map tells where the file states a shorter one (times
    // that restart, or stand still).
    const int64_t lengthUs = std::max(s->end.statedUs, MapLengthOnTrackUs(s));
    const int64_t span = std::min(lengthUs > 0 ? lengthUs : us, kFarthestUs);
    s->pic.demux.packetsLeft = kSeekPasses * ((span + kSeekSpareUs) / s->pic.frameUs + 1) / share;
    const int64_t size = s->pic.demux.sourceSize;
    s->pic.demux.bytesLeft = size >= 0 && size < INT64_MAX / (4 * kSeekBytePasses)
                                 ? (kSeekBytePasses * (size + BytesFromKeyFrame(s, us)) + kSeekSpareBytes) / share
                                 : -1;
}

bool SeekOutOfWork(const MovieStream* s) { return ReadCutShort(&s->pic.demux); }

bool EndSeekWork(MovieStream* s) {
    const bool within = !SeekOutOfWork(s);
    s->pic.demux.packetsLeft = s->pic.demux.bytesLeft = -1;
    return within;
}

// Places the decoder so that its first frame is at or before a stream time,
// which the next update then decodes up to: the picture shows the frame of
// that time, forward or back. Demuxers that find their place by the times
// they read (MPEG transport and program streams) land anywhere in a key
// frame's interval, and past where a cut file breaks off (it says it is
// longer) no frame follows at all. So the key frame to decode from is found
// in the packets, undecoded: when none lies between the place and the time,
// the search steps further back, twice as far each time, or to a key frame
// an earlier seek met; where the key frames met tell which one it is, it goes
// there at once. A key frame whose packet tells only when it decodes may show
// after the time (the B-frames before it decode after it); its first frame
// tells, and then the key frame before it is needed. False when no frame can
// be decoded from anywhere before the time, nor from the start.
bool SeekPicture(MovieStream* s, int64_t us) {
    // Every frame came out broken at the open: each try would decode the
    // whole file to find none.
    if (s->noWholeFrame) return false;
    // The search starts at the time, or at the length known, so that a time
    // far past it takes few steps (where the time map tells one: joined
    // parts run past the length the file states); or at the key frame to
    // decode from where those met tell which one it is.
    const int64_t lengthUs = std::max(s->end.statedUs, MapLengthOnTrackUs(s));
    int64_t from = lengthUs > 0 ? std::min(us, lengthUs) : us;
    for (const KeyFrame& k : s->pic.keys)
        if (k.showUs <= us && us <= k.clearUs) from = k.seekUs;
    int64_t limit = us;
    KeyFrame key{};
    int64_t landedUs = AV_NOPTS_VALUE;
    for (int64_t step = kFirstStepBackUs; from > 0; step = std::min(2 * step, from)) {
        if (PlaceAtKeyFrame(s, from, false, limit, us, &key, &landedUs)) {
            if (ReadFirstFrame(s) && StartsBy(s, us)) return true;
            limit = key.showUs - 1;
            from = std::min(from, key.seekUs);
        }
        // The demuxer may land well before the time asked (at the key frame
        // the map knows before it): the next try steps back from there, or it
        // reads the same packets again (a key frame right at a landing may be
        // passed over: its times are not yet in step).
        if (landedUs != AV_NOPTS_VALUE) from = std::clamp<int64_t>(landedUs, 0, from);
        from = StepBack(&s->pic, from, step, limit);
    }
    // At the start: by the first byte where the container finds its place by
    // the times it reads (MPEG streams, Ogg), then by time, and by the first
    // byte again where nothing follows by time; the others by time alone (an
    // AVI moved by bytes counts its times on from its last place). A key
    // frame whose first frame shows after the time, or that decodes none (a
    // file cut short in its last one), gives way to the one before it. The
    // first key frame is taken whenever it shows, and a time before its
    // first frame shows that frame.
    const bool byFirstByte = s->pic.demux.format->iformat->flags & AVFMT_TS_DISCONT;
    for (;;) {
        if (byFirstByte && PlaceAtKeyFrame(s, 0, true, limit, us, &key, &landedUs) && ReadFirstFrame(s) &&
            StartsBy(s, us))
            return true;
        key.showUs = INT64_MAX;
        const bool placed =
            (PlaceAtKeyFrame(s, 0, false, limit, us, &key, &landedUs) && ReadFirstFrame(s)) ||
            (byFirstByte && PlaceAtKeyFrame(s, 0, true, limit, us, &key, &landedUs) && ReadFirstFrame(s));
        if (!placed && key.showUs <= limit) {
            limit = key.showUs - 1;
            continue;
        }
        if (!placed) return false;
        if (StartsBy(s, us)) return true;
        if (key.showUs > limit) {
            s->nextUs = std::min(s->nextUs, us);
            return true;
        }
        limit = key.showUs - 1;
    }
}
