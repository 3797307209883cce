#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// What keeps bytes shared from inside it alive (a mapped file).
class BytesKeeper {
public:
    virtual ~BytesKeeper() = default;
    // False once its bytes can no longer be read: a mapped file that another program has cut
    // short kills the process that reads past its new end.
    virtual bool Readable() const = 0;
};

// Read-only bytes shared by whoever holds them: bytes of their own, or a part of something
// larger (a mapped file) that stays alive while any part of it is held.
class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(std::vector<std::uint8_t> own)
        : SharedBytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(own))) {}
    // Bytes inside what `keeper` keeps alive.
    SharedBytes(std::span<const std::uint8_t> bytes, std::shared_ptr<const BytesKeeper> keeper)
        : m_bytes(bytes), m_keeper(keeper.get()), m_holder(std::move(keeper)) {}

    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    auto begin() const { return m_bytes.begin(); }
    auto end() const { return m_bytes.end(); }
    // What the bytes lie in, or null for bytes of their own.
    const BytesKeeper* Keeper() const { return m_keeper; }

    bool operator==(const SharedBytes& other) const {
        return std::ranges::equal(m_bytes, other.m_bytes);
    }

private:
    explicit SharedBytes(std::shared_ptr<const std::vector<std::uint8_t>> own)
        : m_bytes(*own), m_holder(std::move(own)) {}

    std::span<const std::uint8_t> m_bytes;
    const BytesKeeper* m_keeper = nullptr;
    std::shared_ptr<const void> m_holder;
};
