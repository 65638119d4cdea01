// What reading a text costs in memory, counted allocation by allocation: a
// dense or deep text must not cost more than a small multiple of its size.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "support/json_reader.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Each block carries its size in front of it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_new(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t now = live_bytes.fetch_add(size) + size;
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block + kHeader;
}

void counted_delete(void* p) {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    live_bytes.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }

namespace ruvo {
namespace {

// The most that reading `text` held at once, beyond what was held before.
std::size_t peak_while_reading(const std::string& text, std::string& outcome) {
    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    {
        JsonDocument doc = JsonDocument::read(text);
        JsonStatus st = doc.check();
        outcome = st ? "ok" : st.error().message;
    }
    return peak_bytes.load() - before;
}

std::string repeated(const std::string& open, const std::string& item, const std::string& close, std::size_t bytes) {
    std::string text = open;
    while (text.size() < bytes) text += (text.size() > open.size() ? "," : "") + item;
    return text + close;
}

constexpr std::size_t kFourMegabytes = 4'000'000;
// A small multiple of the text, plus room for the values any text may hold.
std::size_t allowed(std::size_t text) { return 16 * text + (std::size_t{4} << 20); }

TEST(JsonReaderMemory, DenseTextsStopWithinASmallMultipleOfTheirSize) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"numbers", repeated("[", "1", "]", kFourMegabytes)},
        {"empty arrays", repeated("[", "[]", "]", kFourMegabytes)},
        {"empty objects", repeated("[", "{}", "]", kFourMegabytes)},
        {"short strings", repeated("[", "\"\"", "]", kFourMegabytes)},
        {"members", repeated("{", "\"a\":1", "}", kFourMegabytes)},
        {"nested pairs", repeated("[", "[[1,2],[3,4]]", "]", kFourMegabytes)},
    };
    for (const auto& c : cases) {
        std::string outcome;
        const std::size_t peak = peak_while_reading(c.text, outcome);
        EXPECT_LE(peak, allowed(c.text.size())) << c.name << ": " << peak / 1'000'000 << " MB";
        EXPECT_EQ(outcome, "too many values for a text of this size") << c.name;
    }
}

TEST(JsonReaderMemory, LargeValuesAndOrdinaryTextsStillRead) {
    // A watermark answer: a few members holding megabytes of base64.
    const std::string logo(3 << 20, 'A');
    const std::string stamp(5 << 20, 'B');
    const std::string watermark = "{\"text\":\"hi\",\"logo\":\"data:image/png;base64," + logo + "\",\"stamp\":\"" + stamp + "\"}";
    std::string outcome;
    EXPECT_LE(peak_while_reading(watermark, outcome), 4 * watermark.size());
    EXPECT_EQ(outcome, "ok");

    // Thousands of small values in a short text are within the allowance.
    const std::string small = repeated("[", "1", "]", 8000);
    peak_while_reading(small, outcome);
    EXPECT_EQ(outcome, "ok");
}

}  // namespace
}  // namespace ruvo
