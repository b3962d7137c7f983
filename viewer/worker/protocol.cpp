/*
 * Turns each message struct into one datagram and back. An Encode overload appends the fields to a
 * Writer, whose Finish fills in the header; the matching parser has KindOf test the header, then
 * pulls the same fields in the same order through a Cursor. The payload carries no tags, so both
 * sides agree by order and width alone: two swapped fields of one width would still parse, with
 * their values exchanged. A changed layout therefore needs a new kVersion, the one thing by which
 * KindOf can tell it apart.
 */
#include "viewer/worker/protocol.h"

#include <cstring>
#include <tuple>

#include "platform/byte_reader.h"

namespace lumo::worker {
namespace {

// Paths and names are far below this; a list longer than it is a corrupt one.
constexpr uint32_t kMaxListItems = 1024;

// Builds one datagram: the buffer starts with room for the header, fields are appended behind it,
// and Finish completes the header and moves the buffer out, after which the Writer is spent.
// Numbers are split by shifts, so the bytes do not depend on the host's byte order.
class Writer {
  public:
    explicit Writer(Kind kind) : kind_(kind) { bytes_.resize(sizeof(WireHeader)); }

    void U8(uint8_t v) { bytes_.push_back(v); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // Negative numbers travel as their two's complement bits: -1 goes out as FF FF FF FF, and
    // Cursor::I32 casts it back.
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Text(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void Text(const std::u16string& s)
    {
        // The count is in 16-bit units, not bytes: a text of two units takes 4 + 4 = 8 bytes.
        U32(static_cast<uint32_t>(s.size()));
        for (char16_t c : s)
            U16(c);
    }
    void Rule(const std::optional<ShownSizeRule>& rule)
    {
        // An absent rule is the single byte 0; a present one takes 1 + 8 + 4 + 4 = 17 bytes.
        Bool(rule.has_value());
        if (!rule)
            return;
        I32(rule->screen.width);
        I32(rule->screen.height);
        for (bool flag : {rule->MaxTimes, rule->FitOut, rule->FitIn, rule->FitWidth})
            Bool(flag);
        I32(rule->ZoomPercent);
    }
    // The element type picks the Text overload. The count is not held against kMaxListItems here,
    // so the caller must keep to it or Cursor::Texts refuses the message.
    template <class String> void Texts(const std::vector<String>& list)
    {
        U32(static_cast<uint32_t>(list.size()));
        for (const String& s : list)
            Text(s);
    }
    void OptionalSize(const std::optional<Size>& size)
    {
        Bool(size.has_value());
        I32(size ? size->width : 0);
        I32(size ? size->height : 0);
    }
    void Offer(const std::optional<PluginOffer>& offer)
    {
        Bool(offer.has_value());
        if (!offer)
            return;
        U32(offer->passed);
        for (bool flag : {offer->claimed, offer->failedAfterYes, offer->checkedExtensions})
            Bool(flag);
    }

    std::vector<uint8_t> Finish()
    {
        // Can be taken only once the last field is in. A cancel message fills 20 bytes of the
        // buffer, so its length is 4.
        const auto length = static_cast<uint32_t>(bytes_.size() - sizeof(WireHeader));
        uint8_t* h = bytes_.data();
        auto put16 = [](uint8_t* p, uint16_t v) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
        };
        auto put32 = [&](uint8_t* p, uint32_t v) {
            put16(p, static_cast<uint16_t>(v));
            put16(p + 2, static_cast<uint16_t>(v >> 16));
        };
        put32(h + offsetof(WireHeader, magic), kMagic);
        put16(h + offsetof(WireHeader, version), kVersion);
        put16(h + offsetof(WireHeader, kind), static_cast<uint16_t>(kind_));
        put32(h + offsetof(WireHeader, length), length);
        put32(h + offsetof(WireHeader, reserved), 0);
        return std::move(bytes_);
    }

  private:
    Kind kind_;
    std::vector<uint8_t> bytes_;
};

// Reads a payload front to back; the first read that does not fit fails every later one, so a
// parser checks once at the end.
class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> payload) : reader_(payload) {}

    bool ok() const { return ok_; }
    // False after a failure and also while bytes are left, so a payload that is too long is
    // refused like one that is too short.
    bool AtEnd() const { return ok_ && at_ == reader_.size(); }
    void Fail() { ok_ = false; }

    uint8_t U8() { return Take(reader_.U8(at_), 1); }
    bool Bool()
    {
        // A byte of 2 or more fails the payload. After a failure U8 gives 0, so the flag reads
        // false and the optional part it announces is skipped.
        const uint8_t v = U8();
        if (v > 1)
            ok_ = false;
        return v == 1;
    }
    uint16_t U16() { return Take(reader_.U16LE(at_), 2); }
    uint32_t U32() { return Take(reader_.U32LE(at_), 4); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // Copies the bytes out, so the text may outlive the datagram; their encoding is not checked.
    std::string Text8()
    {
        const uint32_t n = U32();
        const std::optional<std::span<const uint8_t>> bytes = ok_ ? reader_.Bytes(at_, n) : std::nullopt;
        if (!bytes) {
            ok_ = false;
            return {};
        }
        at_ += n;
        return std::string(bytes->begin(), bytes->end());
    }
    std::u16string Text16()
    {
        const uint32_t n = U32();
        // The room is checked before the string is allocated, so a false count cannot ask for
        // gigabytes. The product is taken in 64 bits: in 32, a count of 0x80000000 would double to
        // 0 and seem to fit.
        if (!ok_ || !reader_.Has(at_, uint64_t{n} * 2)) {
            ok_ = false;
            return {};
        }
        std::u16string s(n, u'\0');
        for (char16_t& c : s)
            c = U16();
        return s;
    }
    std::optional<ShownSizeRule> Rule()
    {
        if (!Bool())
            return std::nullopt;
        ShownSizeRule rule;
        // A braced list is evaluated left to right, so the width is read before the height;
        // function arguments in parentheses would not promise that order.
        rule.screen = Size{I32(), I32()};
        for (bool* flag : {&rule.MaxTimes, &rule.FitOut, &rule.FitIn, &rule.FitWidth})
            *flag = Bool();
        rule.ZoomPercent = I32();
        return rule;
    }
    // A list of texts, each read by `one` (Text8 or Text16).
    template <class String> std::vector<String> Texts(String (Cursor::*one)())
    {
        std::vector<String> list;
        const uint32_t count = U32();
        // A count of 1024 is still taken; 1025 fails before an item is read.
        if (count > kMaxListItems)
            ok_ = false;
        // Testing ok_ each round ends a list that was cut short at its first bad item, instead of
        // adding empty texts up to the count.
        for (uint32_t i = 0; ok_ && i < count; ++i)
            list.push_back((this->*one)());
        return list;
    }
    std::optional<Size> OptionalSize()
    {
        const bool has = Bool();
        // Both numbers are read even when the flag is false, because the writer sends two zeros
        // then. Returning early would leave 8 bytes unread and shift the fields that follow.
        const Size size{I32(), I32()};
        return has ? std::optional<Size>(size) : std::nullopt;
    }
    std::optional<PluginOffer> Offer()
    {
        if (!Bool())
            return std::nullopt;
        PluginOffer offer;
        offer.passed = U32();
        for (bool* flag : {&offer.claimed, &offer.failedAfterYes, &offer.checkedExtensions})
            *flag = Bool();
        return offer;
    }

  private:
    // The value was fetched at at_ before this runs; here the position moves past it. When it did
    // not fit, the failure is kept, the position stays and zero is returned, so a parser can read
    // on without checking: Parse drops the message in the end.
    template <class T> T Take(std::optional<T> value, size_t n)
    {
        if (!ok_ || !value) {
            ok_ = false;
            return T{};
        }
        at_ += n;
        return *value;
    }
    ByteReader reader_;
    // At 64 bits, adding a 32-bit length, even a doubled one, does not wrap.
    uint64_t at_ = 0;
    bool ok_ = true;
};

// The payload of a datagram of that kind, or nothing when its header is not sound.
std::optional<std::span<const uint8_t>> Payload(std::span<const uint8_t> datagram, Kind kind)
{
    // An empty optional is unequal to a plain value, so this covers a bad header as well as
    // another kind.
    if (KindOf(datagram) != kind)
        return std::nullopt;
    // KindOf has matched the length field with the datagram, so the rest is exactly the payload.
    // The span points into the datagram and must not outlive it.
    return datagram.subspan(sizeof(WireHeader));
}

// Runs `read` over the payload; the message only when it read every byte and no more.
template <class Message, class Read>
std::optional<Message> Parse(std::span<const uint8_t> datagram, Kind kind, Read read)
{
    const std::optional<std::span<const uint8_t>> payload = Payload(datagram, kind);
    if (!payload)
        return std::nullopt;
    Cursor in(*payload);
    Message m;
    read(in, m);
    // After a failed read m is partly zeros and is dropped here. A cancel message with 5 payload
    // bytes is dropped too, one byte being left over.
    if (!in.AtEnd())
        return std::nullopt;
    return m;
}

// Takes 22 bytes: five 32-bit numbers and the 16-bit planes. ReadRecord must keep this order.
void WriteRecord(Writer& out, const PictureRecord& r)
{
    out.I32(r.type);
    out.I32(r.width);
    out.I32(r.height);
    out.I32(r.rowBytes);
    out.U16(r.planes);
    out.I32(r.SourceDepth);
}

void ReadRecord(Cursor& in, PictureRecord& r)
{
    r.type = in.I32();
    r.width = in.I32();
    r.height = in.I32();
    r.rowBytes = in.I32();
    r.planes = in.U16();
    r.SourceDepth = in.I32();
}

// Takes 32 bytes, eight 32-bit numbers; the pointer list in ReadFrame must name the fields in the
// same order.
void WriteFrame(Writer& out, const FrameInfo& f)
{
    for (int32_t v : {f.left, f.top, f.width, f.height, f.delay, f.code, f.background, f.loopCount})
        out.I32(v);
}

void ReadFrame(Cursor& in, FrameInfo& f)
{
    for (int32_t* v : {&f.left, &f.top, &f.width, &f.height, &f.delay, &f.code, &f.background, &f.loopCount})
        *v = in.I32();
}

// Holds references, so it is good only while the record lives. A field left out here would let
// answers that differ in it compare equal.
auto RecordTie(const PictureRecord& r)
{
    return std::tie(r.type, r.width, r.height, r.rowBytes, r.planes, r.SourceDepth);
}
auto FrameTie(const FrameInfo& f)
{
    return std::tie(f.left, f.top, f.width, f.height, f.delay, f.code, f.background, f.loopCount);
}

} // namespace

// Compares field by field, so a field added to DecodeAnswer has to be added here as well; record
// and frame go through their ties.
bool DecodeAnswer::operator==(const DecodeAnswer& o) const
{
    return id == o.id && status == o.status && RecordTie(record) == RecordTie(o.record) &&
           subIndex == o.subIndex && lastSubIndex == o.lastSubIndex && hasAlpha == o.hasAlpha &&
           FrameTie(frame) == FrameTie(o.frame) && memberName == o.memberName && turn == o.turn &&
           clipboard == o.clipboard && pixels == o.pixels && pluginModule == o.pluginModule &&
           pluginOffer == o.pluginOffer && animation == o.animation && exifTurn == o.exifTurn;
}

std::optional<Kind> KindOf(std::span<const uint8_t> datagram)
{
    const ByteReader header(datagram);
    const std::optional<uint32_t> magic = header.U32LE(offsetof(WireHeader, magic));
    const std::optional<uint16_t> version = header.U16LE(offsetof(WireHeader, version));
    const std::optional<uint16_t> kind = header.U16LE(offsetof(WireHeader, kind));
    const std::optional<uint32_t> length = header.U32LE(offsetof(WireHeader, length));
    // An empty version is unequal to kVersion and needs no test of its own. The length must match
    // exactly, and the limit covers the whole datagram, so a payload has at most 65536 - 16 =
    // 65520 bytes. The reserved field is not looked at.
    if (!magic || *magic != kMagic || version != kVersion || !kind || !length ||
        *length != datagram.size() - sizeof(WireHeader) || datagram.size() > kMaxMessageBytes)
        return std::nullopt;
    // Relies on Kind's numbers running from Start to Colours without a gap; a kind added after
    // Colours has to become the upper bound.
    if (*kind < static_cast<uint16_t>(Kind::Start) || *kind > static_cast<uint16_t>(Kind::Colours))
        return std::nullopt;
    return static_cast<Kind>(*kind);
}

std::vector<uint8_t> Encode(const StartMessage& m)
{
    Writer out(Kind::Start);
    // Four texts of the same form follow each other, so an order that differs from ParseStart
    // would still parse and hand over the wrong folder.
    out.Text(m.pluginFolder);
    out.Text(m.iniPath);
    out.Text(m.userPluginFolder);
    out.Text(m.tempFolder);
    out.Texts(m.readFolders);
    return out.Finish();
}

std::optional<StartMessage> ParseStart(std::span<const uint8_t> datagram)
{
    return Parse<StartMessage>(datagram, Kind::Start, [](Cursor& in, StartMessage& m) {
        m.pluginFolder = in.Text8();
        m.iniPath = in.Text8();
        m.userPluginFolder = in.Text8();
        m.tempFolder = in.Text8();
        m.readFolders = in.Texts(&Cursor::Text8);
    });
}

std::vector<uint8_t> Encode(const ReadyMessage& m)
{
    Writer out(Kind::Ready);
    out.U32(m.missing);
    out.U32(m.landlockAbi);
    out.Bool(m.filtersComplete);
    // The list goes out as it is: the caller keeps it within kMaxListItems and the datagram within
    // kMaxMessageBytes, and clears filtersComplete when it had to leave filters out.
    out.Texts(m.pluginFilters);
    return out.Finish();
}

std::optional<ReadyMessage> ParseReady(std::span<const uint8_t> datagram)
{
    return Parse<ReadyMessage>(datagram, Kind::Ready, [](Cursor& in, ReadyMessage& m) {
        m.missing = in.U32();
        m.landlockAbi = in.U32();
        m.filtersComplete = in.Bool();
        m.pluginFilters = in.Texts(&Cursor::Text16);
    });
}

std::vector<uint8_t> Encode(const DecodeRequest& m)
{
    Writer out(Kind::Decode);
    out.U32(m.id);
    out.Text(m.path);
    out.Text(m.entry);
    out.I32(m.subIndex);
    out.I32(m.direction);
    out.Rule(m.shown);
    out.U8(static_cast<uint8_t>(m.purpose));
    const LoaderSettings& s = m.settings;
    // One byte per flag, in the order of the pointer list in ParseDecode.
    for (bool flag :
         {s.Exif, s.SearchInArchive, s.CheckExt_SPI, s.LoopInArc, s.Debug, s.ColorManagement, s.Mirror})
        out.Bool(flag);
    out.I32(s.MaxSizeInArchive);
    out.I32(s.Rotation);
    out.Text(s.WICExt);
    out.OptionalSize(m.activeClient);
    out.Offer(m.pluginsFrom);
    return out.Finish();
}

std::optional<DecodeRequest> ParseDecode(std::span<const uint8_t> datagram)
{
    return Parse<DecodeRequest>(datagram, Kind::Decode, [](Cursor& in, DecodeRequest& m) {
        m.id = in.U32();
        m.path = in.Text8();
        m.entry = in.Text16();
        m.subIndex = in.I32();
        m.direction = in.I32();
        m.shown = in.Rule();
        const uint8_t purpose = in.U8();
        // Whole is the highest purpose, so a 3 fails the message and the value cast below is
        // dropped with it. A purpose added after Whole has to take its place here.
        if (purpose > static_cast<uint8_t>(Purpose::Whole))
            in.Fail();
        m.purpose = static_cast<Purpose>(purpose);
        LoaderSettings& s = m.settings;
        for (bool* flag : {&s.Exif, &s.SearchInArchive, &s.CheckExt_SPI, &s.LoopInArc, &s.Debug,
                           &s.ColorManagement, &s.Mirror})
            *flag = in.Bool();
        s.MaxSizeInArchive = in.I32();
        s.Rotation = in.I32();
        s.WICExt = in.Text8();
        m.activeClient = in.OptionalSize();
        m.pluginsFrom = in.Offer();
    });
}

std::vector<uint8_t> Encode(const CancelMessage& m)
{
    Writer out(Kind::Cancel);
    out.U32(m.id);
    return out.Finish();
}

std::optional<CancelMessage> ParseCancel(std::span<const uint8_t> datagram)
{
    return Parse<CancelMessage>(datagram, Kind::Cancel,
                                [](Cursor& in, CancelMessage& m) { m.id = in.U32(); });
}

// Each optional part is a flag byte, followed by its fields only when the flag is 1; webpCanvas
// alone has a fixed size. With those parts absent and no member name, the payload is 86 bytes.
std::vector<uint8_t> Encode(const DecodeAnswer& m)
{
    Writer out(Kind::Answer);
    out.U32(m.id);
    out.U8(static_cast<uint8_t>(m.status));
    WriteRecord(out, m.record);
    out.I32(m.subIndex);
    out.I32(m.lastSubIndex);
    out.I32(m.hasAlpha);
    WriteFrame(out, m.frame);
    out.Text(m.memberName);
    out.Bool(m.turn.has_value());
    if (m.turn) {
        out.I32(m.turn->rotation);
        out.Bool(m.turn->mirror);
    }
    out.Bool(m.clipboard.has_value());
    if (m.clipboard)
        out.Text(*m.clipboard);
    out.Bool(m.pixels.has_value());
    if (m.pixels) {
        out.I32(m.pixels->width);
        out.I32(m.pixels->height);
        out.I32(m.pixels->fullWidth);
        out.I32(m.pixels->fullHeight);
        out.Bool(m.pixels->opaque);
    }
    out.Bool(m.pluginModule.has_value());
    if (m.pluginModule)
        out.U32(*m.pluginModule);
    out.Offer(m.pluginOffer);
    out.Bool(m.animation.has_value());
    if (m.animation) {
        // The gif part has its own flag within the animation, so an animation can be sent without
        // it.
        out.Bool(m.animation->gif.has_value());
        if (m.animation->gif) {
            out.I32(m.animation->gif->count);
            out.I32(m.animation->gif->right);
            out.I32(m.animation->gif->bottom);
        }
        out.OptionalSize(m.animation->webpCanvas);
        out.Bool(m.animation->apngAnimated);
    }
    out.I32(m.exifTurn.rotation);
    out.Bool(m.exifTurn.mirror);
    return out.Finish();
}

std::optional<DecodeAnswer> ParseAnswer(std::span<const uint8_t> datagram)
{
    std::optional<DecodeAnswer> answer =
        Parse<DecodeAnswer>(datagram, Kind::Answer, [](Cursor& in, DecodeAnswer& m) {
            m.id = in.U32();
            const uint8_t status = in.U8();
            // Status is a uint8_t underneath, so it can hold whatever byte came; the range is
            // tested after Parse. An answer whose status was left at its default, Failed, is
            // refused there.
            m.status = static_cast<Status>(status);
            ReadRecord(in, m.record);
            m.subIndex = in.I32();
            m.lastSubIndex = in.I32();
            m.hasAlpha = in.I32();
            ReadFrame(in, m.frame);
            m.memberName = in.Text16();
            // The braces here and for the pixels below fix the order of the reads, which must be
            // the order Encode wrote.
            if (in.Bool())
                m.turn = Turn{in.I32(), in.Bool()};
            if (in.Bool())
                m.clipboard = in.Text16();
            if (in.Bool())
                m.pixels = PixelsMeta{in.I32(), in.I32(), in.I32(), in.I32(), in.Bool()};
            if (in.Bool())
                m.pluginModule = in.U32();
            m.pluginOffer = in.Offer();
            if (in.Bool()) {
                AnimationFacts& facts = m.animation.emplace();
                if (in.Bool())
                    facts.gif = AnimationFacts::Gif{in.I32(), in.I32(), in.I32()};
                facts.webpCanvas = in.OptionalSize();
                facts.apngAnimated = in.Bool();
            }
            // No flag comes before this turn: it is in each answer, unlike the optional m.turn.
            m.exifTurn = Turn{in.I32(), in.Bool()};
        });
    // A worker only ever answers with these; Failed is the viewer's own verdict.
    if (answer && (answer->status == Status::Failed || answer->status > Status::PassedOver))
        return std::nullopt;
    // Pixels come with a picture and only then.
    if (answer && answer->pixels.has_value() != (answer->status == Status::Decoded))
        return std::nullopt;
    return answer;
}

std::vector<uint8_t> Encode(const ColoursMessage& m)
{
    Writer out(Kind::Colours);
    out.Bool(m.enabled);
    return out.Finish();
}

std::optional<ColoursMessage> ParseColours(std::span<const uint8_t> datagram)
{
    // The payload is one flag byte, so a datagram that is not 17 bytes long, or whose flag is
    // above 1, gives nothing.
    return Parse<ColoursMessage>(datagram, Kind::Colours,
                                 [](Cursor& in, ColoursMessage& m) { m.enabled = in.Bool(); });
}

} // namespace lumo::worker
