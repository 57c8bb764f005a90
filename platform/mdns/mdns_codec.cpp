/*
 * Converts mDNS questions and IPv4 address records to and from DNS datagrams. The encoders append
 * big-endian fields to a byte array and return an empty one when a name or address cannot be
 * written. The decoders move one Reader through header, questions and records in wire order, so
 * each field must be consumed before the next is read. A field that is cut short or malformed
 * rejects the whole message.
 */
#include "platform/mdns/mdns_codec.h"

#include <QtEndian>

namespace {

constexpr quint16 responseFlags = 0x8400; // a response with the authoritative-answer bit, as mDNS requires
constexpr quint16 topBit = 0x8000;        // QU in a question's class, cache-flush in a record's class
constexpr int maxPointerJumps = 32;
constexpr int maxNameLength = 255;

// High byte first: 0x8400 is written as 0x84, then 0x00.
void put16(QByteArray& out, quint16 value) {
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void put32(QByteArray& out, quint32 value) {
    put16(out, quint16(value >> 16));
    put16(out, quint16(value & 0xFFFF));
}

// Writes each label after its length and ends with a zero byte: "tv.local" becomes 2, "tv", 5,
// "local", 0. On failure some labels may already be in out, so the caller must discard the whole
// message.
bool putName(QByteArray& out, const QString& name) {
    auto text = name;
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // Starts at 1 for the closing zero; "tv.local" then adds 3 and 6, giving 10.
    qsizetype total = 1;
    for (const auto& label : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const auto bytes = label.toUtf8();
        // A length has six bits, since the top two bits of that byte mark a compression pointer.
        if (bytes.size() > 63)
            return false;
        total += bytes.size() + 1;
        if (total > maxNameLength)
            return false;
        out.append(char(bytes.size()));
        out.append(bytes);
    }
    out.append('\0');
    return true;
}

class Reader {
public:
    explicit Reader(QByteArrayView data)
        : m_data(data) {}

    bool has(qsizetype count) const { return m_pos + count <= m_data.size(); }
    qsizetype pos() const { return m_pos; }
    // Does no bounds check of its own; call has first.
    void skip(qsizetype count) { m_pos += count; }

    std::optional<quint16> u16() {
        if (!has(2))
            return std::nullopt;
        const auto value = qFromBigEndian<quint16>(m_data.data() + m_pos);
        m_pos += 2;
        return value;
    }

    std::optional<quint32> u32() {
        if (!has(4))
            return std::nullopt;
        const auto value = qFromBigEndian<quint32>(m_data.data() + m_pos);
        m_pos += 4;
        return value;
    }

    // A name, following compression pointers; each pointer must point before the label that holds it,
    // which rules out loops, and the number of jumps is capped as well.
    std::optional<QString> name() {
        QStringList labels;
        // The walk uses its own cursor, so m_pos stays where it was when the name turns out to be
        // malformed.
        qsizetype cursor = m_pos;
        qsizetype resume = -1;
        int jumps = 0;
        qsizetype length = 0;
        while (true) {
            if (cursor >= m_data.size())
                return std::nullopt;
            const auto byte = quint8(m_data[cursor]);
            if (byte == 0) {
                ++cursor;
                break;
            }
            if ((byte & 0xC0) == 0xC0) {
                if (cursor + 1 >= m_data.size() || ++jumps > maxPointerJumps)
                    return std::nullopt;
                // The offset is the low 14 bits of the two bytes, counted from the start of the
                // message: 0xC0 0x0C gives 12, the first byte after the header.
                const qsizetype target = ((byte & 0x3F) << 8) | quint8(m_data[cursor + 1]);
                if (target >= cursor)
                    return std::nullopt;
                // Only the first pointer sets this: the field after the name follows that
                // pointer's two bytes, wherever later jumps lead.
                if (resume < 0)
                    resume = cursor + 2;
                cursor = target;
                continue;
            }
            // Top bits 01 and 10 mark neither a plain label nor a pointer. Past this check the
            // length is at most 63.
            if ((byte & 0xC0) != 0)
                return std::nullopt;
            if (cursor + 1 + byte > m_data.size())
                return std::nullopt;
            length += byte + 1;
            if (length > maxNameLength)
                return std::nullopt;
            labels.append(QString::fromUtf8(m_data.sliced(cursor + 1, byte)));
            cursor += 1 + byte;
        }
        // A lone zero byte is a valid name and gives an empty string, not nullopt.
        m_pos = resume >= 0 ? resume : cursor;
        return labels.join(QLatin1Char('.'));
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

struct Header {
    quint16 id = 0;
    quint16 flags = 0;
    quint16 questions = 0;
    quint16 records = 0; // answers + authorities + additionals
};

std::optional<Header> readHeader(Reader& reader) {
    const auto id = reader.u16();
    const auto flags = reader.u16();
    const auto qd = reader.u16();
    const auto an = reader.u16();
    const auto ns = reader.u16();
    const auto ar = reader.u16();
    // Checking the last field is enough: a failed u16 does not advance, so every read after it
    // fails too.
    if (!ar)
        return std::nullopt;
    // The three record sections share one layout and are read as one run. The sum is made in int
    // and capped, so large counts cannot wrap around to a small one.
    return Header{*id, *flags, *qd, quint16(std::min(0xFFFF, *an + *ns + *ar))};
}

std::optional<MdnsQuestion> readQuestion(Reader& reader) {
    const auto name = reader.name();
    if (!name)
        return std::nullopt;
    const auto type = reader.u16();
    const auto klass = reader.u16();
    if (!klass)
        return std::nullopt;
    return MdnsQuestion{*name, *type, (*klass & topBit) != 0};
}

} // namespace

QByteArray MdnsCodec::encodeQuery(const QString& name, quint16 id, bool unicastResponse) {
    QByteArray out;
    put16(out, id);
    // Zero flags mark a standard query; the counts after them announce one question and no
    // records.
    put16(out, 0);
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    if (!putName(out, name))
        return {};
    put16(out, typeA);
    put16(out, quint16(classIn | (unicastResponse ? topBit : 0)));
    return out;
}

std::optional<MdnsQuery> MdnsCodec::decodeQuery(QByteArrayView datagram) {
    Reader reader(datagram);
    const auto header = readHeader(reader);
    // Bit 15 marks a response and the next four bits are the opcode. Flags of 0x0800 give opcode 1
    // and are refused, since only 0 is a standard query.
    if (!header || (header->flags & 0x8000) != 0 || ((header->flags >> 11) & 0xF) != 0)
        return std::nullopt;
    MdnsQuery query;
    query.id = header->id;
    for (int i = 0; i < header->questions; ++i) {
        auto question = readQuestion(reader);
        if (!question)
            return std::nullopt;
        query.questions.append(*question);
    }
    // Records after the questions are left unread.
    return query;
}

QByteArray MdnsCodec::encodeResponse(const MdnsResponse& response) {
    QByteArray out;
    put16(out, response.id);
    put16(out, responseFlags);
    put16(out, quint16(response.questions.size()));
    put16(out, quint16(response.records.size()));
    put16(out, 0);
    put16(out, 0);
    for (const auto& question : response.questions) {
        if (!putName(out, question.name))
            return {};
        put16(out, question.type);
        // The question is repeated without its unicast bit.
        put16(out, classIn);
    }
    for (const auto& record : response.records) {
        bool ok = false;
        const auto ipv4 = record.address.toIPv4Address(&ok);
        // An A record holds exactly four address bytes, so an address with no IPv4 form voids the
        // whole response.
        if (!ok || !putName(out, record.name))
            return {};
        put16(out, typeA);
        put16(out, quint16(classIn | (record.cacheFlush ? topBit : 0)));
        put32(out, record.ttl);
        put16(out, 4);
        put32(out, ipv4);
    }
    return out;
}

std::optional<MdnsResponse> MdnsCodec::decodeResponse(QByteArrayView datagram) {
    Reader reader(datagram);
    const auto header = readHeader(reader);
    if (!header || (header->flags & 0x8000) == 0)
        return std::nullopt;
    MdnsResponse response;
    response.id = header->id;
    for (int i = 0; i < header->questions; ++i) {
        auto question = readQuestion(reader);
        if (!question)
            return std::nullopt;
        response.questions.append(*question);
    }
    for (int i = 0; i < header->records; ++i) {
        const auto name = reader.name();
        const auto type = reader.u16();
        const auto klass = reader.u16();
        const auto ttl = reader.u32();
        const auto length = reader.u16();
        // After a failed read the later values may be meaningless, so none is used until all have
        // been checked. The last test makes sure the record's data lies inside the datagram.
        if (!name || !type || !klass || !ttl || !length || !reader.has(*length))
            return std::nullopt;
        // The cache-flush bit is masked off for the comparison, so records match with or without
        // it.
        if (*type == typeA && (*klass & ~topBit) == classIn && *length == 4) {
            const auto start = reader.pos();
            const auto address = qFromBigEndian<quint32>(datagram.data() + start);
            response.records.append(MdnsARecord{*name, QHostAddress(address), *ttl, (*klass & topBit) != 0});
        }
        // Needed for every record: the address was read straight from the datagram without moving
        // the reader, and other record types are passed over by their stated length.
        reader.skip(*length);
    }
    return response;
}

// Ignores case and one trailing dot, so "TV.local." equals "tv.local".
bool MdnsCodec::sameName(const QString& a, const QString& b) {
    const auto trim = [](QString name) {
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        return name;
    };
    return trim(a).compare(trim(b), Qt::CaseInsensitive) == 0;
}
