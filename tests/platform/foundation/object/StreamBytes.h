#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds stream bytes by hand, so that a test can state exactly which field is malformed.
struct StreamBytes {
    std::vector<unsigned char> bytes;

    StreamBytes& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    StreamBytes& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    StreamBytes& Raw(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    StreamBytes& Text(const std::string& text) { return U32(static_cast<uint32_t>(text.size())).Raw(text); }
    StreamBytes& Append(const StreamBytes& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }

    // Signature, version 1, the top-level ids and the number of records that follow.
    static StreamBytes Header(const std::vector<uint32_t>& topIDs, uint32_t recordCount)
    {
        StreamBytes header;
        header.Raw("Du3S").U32(1).U32(static_cast<uint32_t>(topIDs.size()));
        for (uint32_t id : topIDs)
            header.U32(id);
        return header.U32(recordCount);
    }
    // One record: type name, link id, the byte count of the fields, the fields.
    static StreamBytes Record(const std::string& typeName, uint32_t linkID, const StreamBytes& fields)
    {
        StreamBytes record;
        record.Text(typeName).U32(linkID).U32(static_cast<uint32_t>(fields.bytes.size()));
        return record.Append(fields);
    }
    // The Object part: a name and controller links.
    static StreamBytes ObjectPart(const std::string& name, const std::vector<uint32_t>& controllers = {})
    {
        StreamBytes part;
        part.Text(name).U32(static_cast<uint32_t>(controllers.size()));
        for (uint32_t id : controllers)
            part.U32(id);
        return part;
    }
    // A "Test.Node" record with child links.
    static StreamBytes Node(uint32_t linkID, const std::string& name, const std::vector<uint32_t>& children,
                            const std::vector<uint32_t>& controllers = {})
    {
        StreamBytes fields = ObjectPart(name, controllers);
        fields.U32(static_cast<uint32_t>(children.size()));
        for (uint32_t id : children)
            fields.U32(id);
        return Record("Test.Node", linkID, fields);
    }
    // A "Test.Controller" record.
    static StreamBytes Controller(uint32_t linkID, uint8_t active = 1)
    {
        StreamBytes fields = ObjectPart("c");
        fields.U8(active);
        return Record("Test.Controller", linkID, fields);
    }
};
