#pragma once
// Texts stored in a sheet's cells themselves, each stored once however many cells hold it.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/cell_value.h"
#include "engine/table/no_value_text.h"
#include "engine/xlsx/shared_strings.h"

namespace tallyport {

// A quick hash of a cell's text, a word at a time: most texts are shorter than 32 bytes.
inline uint32_t cell_text_hash(std::string_view s) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = s.size() * kMultiplier;
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    // The last bytes by loads that may overlap those before: a copy of fewer than eight bytes
    // into a word would stall the load that reads it back.
    if (n > 0) {
        uint64_t word;
        if (s.size() >= 8) {
            std::memcpy(&word, s.data() + s.size() - 8, 8);
        } else if (n >= 4) {
            uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            word = low | uint64_t(high) << 32;
        } else {
            word = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 |
                   uint64_t(uint8_t(p[n - 1])) << 16;
        }
        h = (h ^ word) * kMultiplier;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return uint32_t(h >> 32);
}

// Inline strings and formula results repeat as much as shared strings do in an export. An open
// table keeps each text with a part of its hash, so that a look-up touches one slot and, only
// where that part matches, the text itself.
class TextInterner {
public:
    struct Known {
        SharedText text;
        uint32_t hash = 0;
        bool no_value = false;
    };
    TextInterner() : slots_(kFirstSlots) {}

    // The stored form of a text; a new text is checked once for UTF-8 here. The reference holds
    // until the next call.
    const Known& intern(std::string_view s, const std::string& part) {
        return intern(s, cell_text_hash(s), part);
    }
    const Known& intern(std::string_view s, uint32_t hash, const std::string& part) {
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        for (size_t probes = 0;; ++probes, at = (at + 1) & mask) {
            Known& slot = slots_[at];
            if (slot.text.is_null()) break;
            if (slot.hash == hash && slot.text.view() == s) return slot;
            // Texts made to collide, or too many to keep: each is then stored on its own.
            if (probes == kMaxProbes) return spare(s, hash, part);
        }
        require_utf8(s, part);
        if (count_ >= kMaxKnown) return spare_ = Known{SharedText(s), hash, is_no_value_text(s)};
        Known& slot = slots_[at];
        slot = Known{SharedText(s), hash, is_no_value_text(s)};
        if (++count_ * 2 > slots_.size()) {
            grow();
            return find_stored(s, hash);
        }
        return slot;
    }

    size_t size() const { return count_; }  // the texts kept in the table

private:
    static constexpr size_t kFirstSlots = 1024;  // a power of two
    static constexpr size_t kMaxKnown = 1u << 20;
    static constexpr size_t kMaxProbes = 64;
    std::vector<Known> slots_;
    size_t count_ = 0;
    Known spare_;

    const Known& spare(std::string_view s, uint32_t hash, const std::string& part) {
        require_utf8(s, part);
        spare_ = Known{SharedText(s), hash, is_no_value_text(s)};
        return spare_;
    }

    const Known& find_stored(std::string_view s, uint32_t hash) const {
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        while (!(slots_[at].hash == hash && slots_[at].text.view() == s)) at = (at + 1) & mask;
        return slots_[at];
    }

    void grow() {
        std::vector<Known> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (Known& known : old) {
            if (known.text.is_null()) continue;
            size_t at = known.hash & mask;
            while (!slots_[at].text.is_null()) at = (at + 1) & mask;
            slots_[at] = std::move(known);
        }
    }
};

}  // namespace tallyport
