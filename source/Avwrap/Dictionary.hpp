#pragma once

#include "Avwrap/FFmpeg.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace avwrap {

// A value of a keyed map of options: FFmpeg receives integers as decimal text and
// text unchanged.
using DictionaryValue = std::variant<std::int64_t, std::string>;
// Options in the caller's order; a later entry with an equal key replaces an earlier one.
using KeyedMap = std::vector<std::pair<std::string, DictionaryValue>>;

// The one owner of an FFmpeg dictionary: frees it with av_dict_free on every path.
// Calls that consume or replace the dictionary take `address()`.
class Dictionary {
public:
    Dictionary() = default;
    explicit Dictionary(AVDictionary* dictionary) : m_dictionary(dictionary) { }
    ~Dictionary() { av_dict_free(&m_dictionary); }
    Dictionary(Dictionary&& other) noexcept : m_dictionary(std::exchange(other.m_dictionary, nullptr)) { }
    Dictionary& operator=(Dictionary&& other) noexcept
    {
        if (this != &other) {
            av_dict_free(&m_dictionary);
            m_dictionary = std::exchange(other.m_dictionary, nullptr);
        }
        return *this;
    }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Builds a dictionary from the map's entries in order; an empty map builds
    // none (a null dictionary). Throws FFmpegError when FFmpeg cannot store an
    // entry (memory exhaustion): a whitelist is never used with a part missing.
    static Dictionary construct(const KeyedMap& map);

    AVDictionary* get() const { return m_dictionary; }
    AVDictionary** address() { return &m_dictionary; }
    explicit operator bool() const { return m_dictionary != nullptr; }

    // The number of entries, and the text of one entry or null.
    int count() const { return av_dict_count(m_dictionary); }
    const char* value(const char* key) const;

private:
    AVDictionary* m_dictionary = nullptr;
};

}
