#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/PropertyListText.hpp"

#include <bit>
#include <cstring>
#include <map>

namespace platform::foundation {

namespace {

// MARK: Writing

std::uint8_t byteCount(std::uint64_t value)
{
    if (value < (1ull << 8))
        return 1;
    if (value < (1ull << 16))
        return 2;
    if (value < (1ull << 32))
        return 4;
    return 8;
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = size; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

class BinaryWriter {
public:
    std::vector<std::uint8_t> write(const PropertyList& root)
    {
        std::uint64_t top = flatten(root, {});
        m_referenceSize = byteCount(m_objects.size());

        m_out.assign({ 'b', 'p', 'l', 'i', 's', 't', '0', '0' });
        std::vector<std::uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (auto& object : m_objects) {
            offsets.push_back(m_out.size());
            writeObject(object);
        }

        std::uint64_t offsetTableOffset = m_out.size();
        std::uint8_t offsetSize = byteCount(offsetTableOffset);
        for (auto offset : offsets)
            appendBigEndian(m_out, offset, offsetSize);

        m_out.insert(m_out.end(), 5, 0);
        m_out.push_back(0); // sort version
        m_out.push_back(offsetSize);
        m_out.push_back(m_referenceSize);
        appendBigEndian(m_out, m_objects.size(), 8);
        appendBigEndian(m_out, top, 8);
        appendBigEndian(m_out, offsetTableOffset, 8);
        return std::move(m_out);
    }

private:
    struct Object {
        const PropertyList* value = nullptr;
        const std::string* key = nullptr; // a dictionary key (written as a string)
        std::vector<std::uint64_t> references;
    };

    // Scalars equal by kind and bytes are written once and referenced wherever they occur.
    std::string scalarIdentity(const PropertyList& value)
    {
        std::string identity(1, static_cast<char>(value.kind()));
        auto appendRaw = [&](const void* bytes, std::size_t size) { identity.append(static_cast<const char*>(bytes), size); };
        switch (value.kind()) {
        case PropertyList::Kind::boolean: identity += *value.boolean() ? '1' : '0'; break;
        case PropertyList::Kind::integer: appendRaw(value.integer(), 8); break;
        case PropertyList::Kind::real: appendRaw(value.real(), 8); break;
        case PropertyList::Kind::string: identity += *value.string(); break;
        case PropertyList::Kind::data: appendRaw(value.data()->data(), value.data()->size()); break;
        case PropertyList::Kind::date: appendRaw(&value.date()->timeIntervalSinceReferenceDate, 8); break;
        default: break;
        }
        return identity;
    }

    std::uint64_t flattenKey(const std::string& key, const CodingPath& path)
    {
        checkText(key, path);
        std::string identity(1, static_cast<char>(PropertyList::Kind::string));
        identity += key;
        auto [found, inserted] = m_scalars.emplace(std::move(identity), m_objects.size());
        if (inserted)
            m_objects.push_back({ nullptr, &key, {} });
        return found->second;
    }

    std::uint64_t flatten(const PropertyList& value, const CodingPath& path)
    {
        if (auto array = value.array()) {
            std::uint64_t index = m_objects.size();
            m_objects.push_back({ &value, nullptr, {} });
            std::vector<std::uint64_t> references;
            references.reserve(array->size());
            for (std::size_t i = 0; i < array->size(); ++i)
                references.push_back(flatten((*array)[i], detail(path, "Index " + std::to_string(i))));
            m_objects[index].references = std::move(references);
            return index;
        }
        if (auto dictionary = value.dictionary()) {
            std::uint64_t index = m_objects.size();
            m_objects.push_back({ &value, nullptr, {} });
            std::vector<std::uint64_t> references(dictionary->size() * 2);
            std::size_t i = 0;
            for (auto& [key, element] : *dictionary) {
                references[i] = flattenKey(key, detail(path, key));
                references[dictionary->size() + i] = flatten(element, detail(path, key));
                ++i;
            }
            m_objects[index].references = std::move(references);
            return index;
        }
        if (auto text = value.string())
            checkText(*text, path);
        auto [found, inserted] = m_scalars.emplace(scalarIdentity(value), m_objects.size());
        if (inserted)
            m_objects.push_back({ &value, nullptr, {} });
        return found->second;
    }

    static CodingPath detail(CodingPath path, std::string component)
    {
        path.push_back(std::move(component));
        return path;
    }

    static void checkText(const std::string& text, const CodingPath& path)
    {
        if (!propertylisttext::isValidUTF8(text))
            throw EncodingError(path, "Text is not valid UTF-8.");
    }

    void writeMarker(std::uint8_t marker, std::uint64_t count)
    {
        if (count < 15) {
            m_out.push_back(static_cast<std::uint8_t>(marker | count));
            return;
        }
        m_out.push_back(marker | 0x0F);
        std::uint8_t size = byteCount(count);
        m_out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(size)));
        appendBigEndian(m_out, count, size);
    }

    void writeString(const std::string& text)
    {
        bool ascii = true;
        for (unsigned char c : text)
            ascii = ascii && c < 0x80;
        if (ascii) {
            writeMarker(0x50, text.size());
            m_out.insert(m_out.end(), text.begin(), text.end());
            return;
        }
        auto units = propertylisttext::utf16(text);
        writeMarker(0x60, units.size());
        for (auto unit : units)
            appendBigEndian(m_out, unit, 2);
    }

    void writeObject(const Object& object)
    {
        if (object.key) {
            writeString(*object.key);
            return;
        }
        const PropertyList& value = *object.value;
        switch (value.kind()) {
        case PropertyList::Kind::boolean:
            m_out.push_back(*value.boolean() ? 0x09 : 0x08);
            break;
        case PropertyList::Kind::integer: {
            std::int64_t number = *value.integer();
            // Sizes below 8 bytes hold unsigned values; negative ones need all 8.
            std::uint8_t size = number < 0 ? 8 : byteCount(static_cast<std::uint64_t>(number));
            m_out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(size)));
            appendBigEndian(m_out, static_cast<std::uint64_t>(number), size);
            break;
        }
        case PropertyList::Kind::real:
            m_out.push_back(0x23);
            appendBigEndian(m_out, std::bit_cast<std::uint64_t>(*value.real()), 8);
            break;
        case PropertyList::Kind::date:
            m_out.push_back(0x33);
            appendBigEndian(m_out, std::bit_cast<std::uint64_t>(value.date()->timeIntervalSinceReferenceDate), 8);
            break;
        case PropertyList::Kind::data:
            writeMarker(0x40, value.data()->size());
            m_out.insert(m_out.end(), value.data()->begin(), value.data()->end());
            break;
        case PropertyList::Kind::string:
            writeString(*value.string());
            break;
        case PropertyList::Kind::array:
            writeMarker(0xA0, object.references.size());
            for (auto reference : object.references)
                appendBigEndian(m_out, reference, m_referenceSize);
            break;
        case PropertyList::Kind::dictionary:
            writeMarker(0xD0, object.references.size() / 2);
            for (auto reference : object.references)
                appendBigEndian(m_out, reference, m_referenceSize);
            break;
        }
    }

    std::vector<Object> m_objects;
    std::map<std::string, std::uint64_t> m_scalars;
    std::uint8_t m_referenceSize = 1;
    std::vector<std::uint8_t> m_out;
};

// MARK: Reading

[[noreturn]] void corruptBinary(std::string text)
{
    throw DecodingError::dataCorrupted({}, "The data is not a valid binary property list: " + std::move(text));
}

class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> data) : m_data(data) { }

    PropertyList read()
    {
        constexpr std::size_t headerSize = 8;
        constexpr std::size_t trailerSize = 32;
        if (m_data.size() < headerSize + trailerSize + 1)
            corruptBinary("too short.");
        if (std::memcmp(m_data.data(), "bplist00", headerSize) != 0)
            corruptBinary("no \"bplist00\" header.");

        std::size_t trailer = m_data.size() - trailerSize;
        std::uint8_t offsetSize = m_data[trailer + 6];
        m_referenceSize = m_data[trailer + 7];
        std::uint64_t objectCount = bigEndian(trailer + 8, 8);
        std::uint64_t topObject = bigEndian(trailer + 16, 8);
        std::uint64_t offsetTableOffset = bigEndian(trailer + 24, 8);

        auto validSize = [](std::uint8_t size) { return size == 1 || size == 2 || size == 4 || size == 8; };
        if (!validSize(offsetSize) || !validSize(m_referenceSize))
            corruptBinary("bad offset or reference size.");
        if (objectCount == 0 || topObject >= objectCount)
            corruptBinary("bad object count or top object.");
        if (offsetTableOffset < headerSize || offsetTableOffset > trailer
            || objectCount > (trailer - offsetTableOffset) / offsetSize)
            corruptBinary("offset table outside the data.");
        m_objectsEnd = offsetTableOffset;

        m_offsets.resize(objectCount);
        for (std::uint64_t i = 0; i < objectCount; ++i) {
            std::uint64_t offset = bigEndian(offsetTableOffset + i * offsetSize, offsetSize);
            if (offset < headerSize || offset >= m_objectsEnd)
                corruptBinary("object offset outside the data.");
            m_offsets[i] = offset;
        }
        m_inProgress.assign(objectCount, false);
        return readObject(topObject, 0);
    }

private:
    std::uint64_t bigEndian(std::uint64_t position, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = (value << 8) | m_data[position + i];
        return value;
    }

    // Bytes [position, position + size) must lie among the objects.
    void require(std::uint64_t position, std::uint64_t size) const
    {
        if (position > m_objectsEnd || size > m_objectsEnd - position)
            corruptBinary("object runs past the end of the data.");
    }

    // The element count of the marker at `position`; advances past it.
    std::uint64_t readCount(std::uint64_t& position)
    {
        require(position, 1);
        std::uint8_t marker = m_data[position++];
        std::uint64_t count = marker & 0x0F;
        if (count != 0x0F)
            return count;
        require(position, 1);
        std::uint8_t intMarker = m_data[position++];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            corruptBinary("bad length.");
        std::size_t size = std::size_t(1) << (intMarker & 0x0F);
        require(position, size);
        count = bigEndian(position, size);
        position += size;
        return count;
    }

    std::uint64_t readReference(std::uint64_t position) const
    {
        std::uint64_t reference = bigEndian(position, m_referenceSize);
        if (reference >= m_offsets.size())
            corruptBinary("reference to an object that does not exist.");
        return reference;
    }

    PropertyList readObject(std::uint64_t reference, std::size_t depth)
    {
        if (depth > PropertyListSerialization::maximumDepth)
            corruptBinary("nested too deeply.");
        if (m_inProgress[reference])
            corruptBinary("a container contains itself.");

        std::uint64_t position = m_offsets[reference];
        std::uint8_t marker = m_data[position];
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08)
                return PropertyList(false);
            if (marker == 0x09)
                return PropertyList(true);
            corruptBinary("unsupported object type.");
        case 0x1: {
            std::size_t size = std::size_t(1) << (marker & 0x0F);
            ++position;
            require(position, size);
            if (size <= 4)
                return PropertyList(static_cast<std::int64_t>(bigEndian(position, size)));
            if (size == 8)
                return PropertyList(static_cast<std::int64_t>(bigEndian(position, 8)));
            if (size == 16) {
                std::uint64_t high = bigEndian(position, 8);
                std::uint64_t low = bigEndian(position + 8, 8);
                bool fits = (high == 0 && low < (1ull << 63)) || (high == ~0ull && low >= (1ull << 63));
                if (!fits)
                    corruptBinary("integer does not fit in 64 bits.");
                return PropertyList(static_cast<std::int64_t>(low));
            }
            corruptBinary("bad integer size.");
        }
        case 0x2: {
            ++position;
            if (marker == 0x22) {
                require(position, 4);
                return PropertyList(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(position, 4)))));
            }
            if (marker == 0x23) {
                require(position, 8);
                return PropertyList(std::bit_cast<double>(bigEndian(position, 8)));
            }
            corruptBinary("bad real size.");
        }
        case 0x3: {
            if (marker != 0x33)
                corruptBinary("bad date.");
            ++position;
            require(position, 8);
            return PropertyList(PropertyList::Date { std::bit_cast<double>(bigEndian(position, 8)) });
        }
        case 0x4: {
            std::uint64_t count = readCount(position);
            require(position, count);
            auto begin = m_data.begin() + static_cast<std::ptrdiff_t>(position);
            return PropertyList(PropertyList::Data(begin, begin + static_cast<std::ptrdiff_t>(count)));
        }
        case 0x5:
        case 0x6:
            return PropertyList(readString(reference));
        case 0xA: {
            std::uint64_t count = readCount(position);
            if (count > m_objectsEnd / m_referenceSize)
                corruptBinary("array longer than the data.");
            require(position, count * m_referenceSize);
            m_inProgress[reference] = true;
            PropertyList::Array array;
            array.reserve(count);
            for (std::uint64_t i = 0; i < count; ++i)
                array.push_back(readObject(readReference(position + i * m_referenceSize), depth + 1));
            m_inProgress[reference] = false;
            return PropertyList(std::move(array));
        }
        case 0xD: {
            std::uint64_t count = readCount(position);
            if (count > m_objectsEnd / m_referenceSize / 2)
                corruptBinary("dictionary longer than the data.");
            require(position, count * 2 * m_referenceSize);
            m_inProgress[reference] = true;
            PropertyList::Dictionary dictionary;
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint64_t keyReference = readReference(position + i * m_referenceSize);
                std::uint64_t valueReference = readReference(position + (count + i) * m_referenceSize);
                std::uint8_t keyMarker = m_data[m_offsets[keyReference]] >> 4;
                if (keyMarker != 0x5 && keyMarker != 0x6)
                    corruptBinary("dictionary key is not a string.");
                std::string key = readString(keyReference);
                dictionary.set(std::move(key), readObject(valueReference, depth + 1));
            }
            m_inProgress[reference] = false;
            return PropertyList(std::move(dictionary));
        }
        default:
            corruptBinary("unsupported object type.");
        }
    }

    std::string readString(std::uint64_t reference)
    {
        std::uint64_t position = m_offsets[reference];
        bool ascii = (m_data[position] >> 4) == 0x5;
        std::uint64_t count = readCount(position);
        if (ascii) {
            require(position, count);
            std::string text(reinterpret_cast<const char*>(m_data.data() + position), count);
            for (unsigned char c : text) {
                if (c >= 0x80)
                    corruptBinary("ASCII string holds a byte above 0x7F.");
            }
            return text;
        }
        if (count > m_objectsEnd / 2)
            corruptBinary("string longer than the data.");
        require(position, count * 2);
        std::vector<std::uint16_t> units(count);
        for (std::uint64_t i = 0; i < count; ++i)
            units[i] = static_cast<std::uint16_t>(bigEndian(position + 2 * i, 2));
        auto text = propertylisttext::utf8(units);
        if (!text)
            corruptBinary("UTF-16 string holds an unpaired surrogate.");
        return std::move(*text);
    }

    std::span<const std::uint8_t> m_data;
    std::uint8_t m_referenceSize = 1;
    std::uint64_t m_objectsEnd = 0;
    std::vector<std::uint64_t> m_offsets;
    std::vector<bool> m_inProgress;
};

}

std::vector<std::uint8_t> PropertyListSerialization::binaryData(const PropertyList& value)
{
    return BinaryWriter().write(value);
}

PropertyList PropertyListSerialization::fromBinary(std::span<const std::uint8_t> data)
{
    return BinaryReader(data).read();
}

std::vector<std::uint8_t> PropertyListSerialization::data(const PropertyList& value, Format format)
{
    if (format == Format::binary)
        return binaryData(value);
    std::string text = xmlText(value);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

PropertyList PropertyListSerialization::fromData(std::span<const std::uint8_t> data, Format* format)
{
    bool binary = data.size() >= 6 && std::memcmp(data.data(), "bplist", 6) == 0;
    if (format)
        *format = binary ? Format::binary : Format::xml;
    if (binary)
        return fromBinary(data);
    return fromXML(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}
