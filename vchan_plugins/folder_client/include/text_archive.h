// The text-archive form that every datagram and payload on the channel uses:
// header "22 serialization::archive 9", each further token after one space
// (an object id after a newline), numbers in decimal, a byte string as its
// length, one space and the bytes unchanged; class information (tracking
// flag, version 0) on the first record of each class (a sequence counts as a
// class of its own), an object id for tracked classes, a class id before a
// record written through a pointer. Nothing follows the last token. This is
// the form the serialization library writes at library version 9.
//
// The reader accepts exactly that form and trusts nothing: a declared length
// beyond the bytes present, a number out of its field's range, a stray
// separator, a version other than 0, an object id out of sequence or
// anything after the last token raise ArchiveException.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_TEXT_ARCHIVE_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_TEXT_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "wide_text.h"
#include "win32_types.h"

class ArchiveException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr char kArchiveHeader[] = "22 serialization::archive 9";
constexpr std::size_t kArchiveHeaderLength = sizeof(kArchiveHeader) - 1;

// Whether a record class is tracked (an object id follows its class
// information). Records specialise this; the Windows records are not tracked.
template <class T>
struct ArchiveTracking {
  static constexpr bool kTracked = false;
};

#define ARCHIVE_TRACKED_CLASS(Class)           \
  template <>                                  \
  struct ArchiveTracking<Class> {              \
    static constexpr bool kTracked = true;     \
  };

class TextArchiveWriter {
 public:
  TextArchiveWriter() : m_out(kArchiveHeader) {}

  // One field of a record: a number, a byte string, a wide string (as UTF-8),
  // a fixed array of wide characters (count and codes), a sequence (count,
  // item version 0, items) or a record written by value.
  template <class T>
  void Field(const T& value) {
    if constexpr (std::is_same<T, std::string>::value) {
      Bytes(value);
    } else if constexpr (std::is_same<T, WideString>::value) {
      Bytes(WideToUtf8(value));
    } else if constexpr (std::is_array<T>::value) {
      Number(static_cast<std::uint64_t>(std::extent<T>::value));
      for (const auto& item : value) Field(item);
    } else if constexpr (std::is_enum<T>::value) {
      Number(static_cast<std::int64_t>(static_cast<typename std::underlying_type<T>::type>(value)));
    } else if constexpr (std::is_integral<T>::value) {
      if constexpr (std::is_signed<T>::value) {
        Number(static_cast<std::int64_t>(value));
      } else {
        Number(static_cast<std::uint64_t>(value));
      }
    } else {
      Value(value);
    }
  }

  // A sequence is itself an untracked class: class information on its first
  // occurrence, then its contents.
  template <class T>
  void Field(const std::vector<T>& items) {
    if (m_classesSeen.insert(std::type_index(typeid(std::vector<T>))).second) {
      Number(std::uint64_t{0});  // not tracked
      Number(std::uint64_t{0});  // class version
    }
    Number(static_cast<std::uint64_t>(items.size()));
    Number(std::uint64_t{0});  // item version
    for (const T& item : items) Field(item);
  }

  // A record as a field or as the base part of a derived record.
  template <class T>
  void Value(const T& record) {
    if (m_classesSeen.insert(std::type_index(typeid(T))).second) {
      Number(std::uint64_t{ArchiveTracking<T>::kTracked ? 1u : 0u});
      Number(std::uint64_t{0});  // class version
    }
    if (ArchiveTracking<T>::kTracked) ObjectId();
    SerializeRecord(*this, const_cast<T&>(record));
  }

  template <class B, class T>
  void BaseRecord(const T& record) {
    Value(static_cast<const B&>(record));
  }

  // The archive's one top-level record, through a pointer of class T.
  template <class T>
  void Pointer(const T* record) {
    if (record == nullptr) {
      Number(std::int64_t{-1});
      return;
    }
    if (!m_classesSeen.insert(std::type_index(typeid(T))).second || m_pointerWritten) {
      throw ArchiveException("only one record per archive is written through a pointer");
    }
    m_pointerWritten = true;
    Number(std::uint64_t{0});  // class id of the archive's first class
    Number(std::uint64_t{ArchiveTracking<T>::kTracked ? 1u : 0u});
    Number(std::uint64_t{0});
    if (ArchiveTracking<T>::kTracked) ObjectId();
    SerializeRecord(*this, const_cast<T&>(*record));
  }

  void Number(std::uint64_t value) {
    m_out += ' ';
    m_out += std::to_string(value);
  }
  void Number(std::int64_t value) {
    m_out += ' ';
    m_out += std::to_string(value);
  }
  void Bytes(const std::string& bytes) {
    Number(static_cast<std::uint64_t>(bytes.size()));
    m_out += ' ';
    m_out += bytes;
  }

  const std::string& Text() const { return m_out; }
  std::string Take() { return std::move(m_out); }

 private:
  void ObjectId() {
    m_out += '\n';
    m_out += std::to_string(m_nextObjectId++);
  }

  std::string m_out;
  std::unordered_set<std::type_index> m_classesSeen;
  std::uint64_t m_nextObjectId = 0;
  bool m_pointerWritten = false;
};

class TextArchiveReader {
 public:
  TextArchiveReader(const char* data, std::size_t length) : m_data(data), m_length(length) {
    if (length < kArchiveHeaderLength || std::memcmp(data, kArchiveHeader, kArchiveHeaderLength) != 0) {
      throw ArchiveException("invalid signature or library version");
    }
    m_pos = kArchiveHeaderLength;
  }
  explicit TextArchiveReader(const std::string& text) : TextArchiveReader(text.data(), text.size()) {}

  template <class T>
  void Field(T& value) {
    if constexpr (std::is_same<T, std::string>::value) {
      Bytes(value);
    } else if constexpr (std::is_same<T, WideString>::value) {
      std::string utf8;
      Bytes(utf8);
      value = Utf8ToWide(utf8);
    } else if constexpr (std::is_array<T>::value) {
      const std::uint64_t count = Unsigned(std::numeric_limits<std::uint64_t>::max());
      if (count != std::extent<T>::value) throw ArchiveException("array size does not match");
      for (auto& item : value) Field(item);
    } else if constexpr (std::is_enum<T>::value) {
      typedef typename std::underlying_type<T>::type Underlying;
      value = static_cast<T>(Integer<Underlying>());
    } else if constexpr (std::is_integral<T>::value) {
      value = Integer<T>();
    } else {
      Value(value);
    }
  }

  // Items are read one at a time, so memory grows only with input present.
  template <class T>
  void Field(std::vector<T>& items) {
    ClassInformation<std::vector<T>>();
    if (*Tracked(std::type_index(typeid(std::vector<T>)))) ObjectId();
    const std::uint64_t count = Unsigned(Remaining());
    if (Unsigned(0) != 0) throw ArchiveException("unexpected item version");
    items.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
      items.emplace_back();
      Field(items.back());
    }
  }

  template <class T>
  void Value(T& record) {
    ClassInformation<T>();
    if (*Tracked(std::type_index(typeid(T)))) ObjectId();
    SerializeRecord(*this, record);
  }

  template <class B, class T>
  void BaseRecord(T& record) {
    Value(static_cast<B&>(record));
  }

  // The archive's one top-level record through a pointer of class T. False
  // for the missing record (the token -1).
  template <class T>
  bool Pointer(T& record) {
    const std::int64_t classId = Signed(-1, 0);
    if (classId == -1) return false;
    if (Tracked(std::type_index(typeid(T))) != nullptr || m_pointerRead) {
      throw ArchiveException("unexpected class id");
    }
    m_pointerRead = true;
    Value(record);
    return true;
  }

  // Raises unless every byte was read.
  void Finish() const {
    if (m_pos != m_length) throw ArchiveException("unexpected data after the last token");
  }

  std::size_t Remaining() const { return m_length - m_pos; }

  template <class T>
  T Integer() {
    if constexpr (std::is_signed<T>::value) {
      return static_cast<T>(Signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
      return static_cast<T>(Unsigned(std::numeric_limits<T>::max()));
    }
  }

  std::uint64_t Unsigned(std::uint64_t max) {
    Separator(' ');
    bool negative = false;
    const std::uint64_t magnitude = Token(&negative);
    if (negative || magnitude > max) throw ArchiveException("number out of range");
    return magnitude;
  }

  std::int64_t Signed(std::int64_t min, std::int64_t max) {
    Separator(' ');
    bool negative = false;
    const std::uint64_t magnitude = Token(&negative);
    std::int64_t value;
    if (negative) {
      if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1u) {
        throw ArchiveException("number out of range");
      }
      value = static_cast<std::int64_t>(0u - magnitude);
    } else {
      if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw ArchiveException("number out of range");
      }
      value = static_cast<std::int64_t>(magnitude);
    }
    if (value < min || value > max) throw ArchiveException("number out of range");
    return value;
  }

  void Bytes(std::string& bytes) {
    if (&bytes == m_deferred) {
      // Reading stops before the string's bytes: only its length is known.
      m_deferredLength = Unsigned(std::numeric_limits<std::uint64_t>::max());
      Separator(' ');
      m_deferredReached = true;
      return;
    }
    const char* data = nullptr;
    std::size_t length = 0;
    BytesView(&data, &length);
    bytes.assign(data, length);
  }

  // A byte string left where it stands in the archive.
  void BytesView(const char** data, std::size_t* length) {
    const std::uint64_t declared = Unsigned(std::numeric_limits<std::uint64_t>::max());
    Separator(' ');
    if (declared > Remaining()) throw ArchiveException("string length exceeds the archive");
    *data = m_data + m_pos;
    *length = static_cast<std::size_t>(declared);
    m_pos += *length;
  }

  // For reading a record whose last field is a long byte string before all
  // of it is there: reading that string (`target`, a field of the record
  // being read) only takes its declared length and the space after it.
  void DeferBytes(const std::string* target) { m_deferred = target; }
  bool DeferredReached() const { return m_deferredReached; }
  std::uint64_t DeferredLength() const { return m_deferredLength; }
  std::size_t Position() const { return m_pos; }

 private:
  template <class T>
  void ClassInformation() {
    const std::type_index key(typeid(T));
    if (Tracked(key) != nullptr) return;
    const bool tracked = Unsigned(1) == 1;
    if (Unsigned(std::numeric_limits<std::uint32_t>::max()) != 0) {
      throw ArchiveException("unsupported class version");
    }
    m_tracked.emplace_back(key, tracked);
  }

  // The tracking flag of a class seen, or null.
  const bool* Tracked(std::type_index key) const {
    for (const auto& seen : m_tracked) {
      if (seen.first == key) return &seen.second;
    }
    return nullptr;
  }

  void ObjectId() {
    Separator('\n');
    bool negative = false;
    if (Token(&negative) != m_nextObjectId || negative) {
      throw ArchiveException("unexpected object id");
    }
    ++m_nextObjectId;
  }

  void Separator(char expected) {
    if (m_pos >= m_length) throw ArchiveException("archive ends early");
    if (m_data[m_pos] != expected) throw ArchiveException("unexpected separator");
    ++m_pos;
  }

  // A decimal number: an optional minus, then digits without leading zeros.
  std::uint64_t Token(bool* negative) {
    *negative = false;
    if (m_pos < m_length && m_data[m_pos] == '-') {
      *negative = true;
      ++m_pos;
    }
    const std::size_t start = m_pos;
    std::uint64_t value = 0;
    while (m_pos < m_length && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
      const unsigned digit = static_cast<unsigned>(m_data[m_pos] - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        throw ArchiveException("number out of range");
      }
      value = value * 10 + digit;
      ++m_pos;
    }
    const std::size_t digits = m_pos - start;
    if (digits == 0) throw ArchiveException("number expected");
    if (digits > 1 && m_data[start] == '0') throw ArchiveException("malformed number");
    if (*negative && value == 0) throw ArchiveException("malformed number");
    if (m_pos < m_length && m_data[m_pos] != ' ' && m_data[m_pos] != '\n') {
      throw ArchiveException("malformed number");
    }
    return value;
  }

  const char* m_data;
  std::size_t m_length;
  std::size_t m_pos = 0;
  // Classes seen, with their tracking flag: a handful per archive, so a list
  // (one archive is read per datagram part, thousands a second).
  std::vector<std::pair<std::type_index, bool>> m_tracked;
  std::uint64_t m_nextObjectId = 0;
  bool m_pointerRead = false;
  const std::string* m_deferred = nullptr;
  bool m_deferredReached = false;
  std::uint64_t m_deferredLength = 0;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_TEXT_ARCHIVE_H
