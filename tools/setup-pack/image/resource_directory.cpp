#include "tools/setup-pack/image/resource_directory.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "format/little_endian.h"
#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {
namespace {

using format::ReadLittleEndian16;
using format::ReadLittleEndian32;
using format::WriteLittleEndian16;
using format::WriteLittleEndian32;

constexpr size_t kTableSize = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr size_t kNamedCountField = 12;
constexpr size_t kIdCountField = 14;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDataAlignment = 8;
constexpr int kLanguageLevel = 2;  // type 0, name 1, language 2

size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

char16_t UpperCase(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

[[noreturn]] void Damaged(const std::string& what) {
  throw ToolError("the resource directory is damaged: " + what);
}

class DirectoryReader {
 public:
  DirectoryReader(const uint8_t* section, size_t size, uint32_t address)
      : section_(section), size_(size), address_(address) {}

  std::vector<Resource> Read() {
    Table(0, 0, Resource{});
    return std::move(resources_);
  }

 private:
  void Require(uint64_t offset, uint64_t length, const char* what) const {
    if (offset > size_ || length > size_ - offset) {
      Damaged(std::string(what) + " at offset " + std::to_string(offset) +
              " reaches beyond the section's " + std::to_string(size_) + " bytes");
    }
  }

  ResourceKey Key(uint32_t field) const {
    if ((field & kHighBit) == 0) {
      if (field > 0xFFFF) Damaged("an id of " + std::to_string(field) + " is over 16 bits");
      return ResourceKey::Id(static_cast<uint16_t>(field));
    }
    const uint32_t offset = field & ~kHighBit;
    Require(offset, 2, "a name");
    const size_t length = ReadLittleEndian16(section_ + offset);
    Require(offset + 2, 2 * length, "a name");
    ResourceKey key;
    for (size_t unit = 0; unit < length; ++unit) {
      key.name.push_back(static_cast<char16_t>(ReadLittleEndian16(section_ + offset + 2 + 2 * unit)));
    }
    return key;
  }

  void Table(uint32_t offset, int level, const Resource& path) {
    if (!tables_.insert(offset).second) {
      Damaged("the table at offset " + std::to_string(offset) + " is reached twice");
    }
    Require(offset, kTableSize, "a directory table");
    const size_t count = size_t{ReadLittleEndian16(section_ + offset + kNamedCountField)} +
                         ReadLittleEndian16(section_ + offset + kIdCountField);
    Require(offset + kTableSize, count * kEntrySize, "a directory table's entries");
    // Tables that share their entries could make a small section describe more resources than
    // memory holds.
    entries_ += count;
    if (entries_ > size_ / kEntrySize) Damaged("its tables share their entries");
    for (size_t index = 0; index < count; ++index) {
      const uint8_t* const entry = section_ + offset + kTableSize + index * kEntrySize;
      Resource item = path;
      const ResourceKey key = Key(ReadLittleEndian32(entry));
      if (level == 0) item.type = key;
      if (level == 1) item.name = key;
      if (level == kLanguageLevel) {
        if (!key.id) Damaged("a language is named by a string");
        item.language = *key.id;
      }
      const uint32_t target = ReadLittleEndian32(entry + 4);
      const bool is_table = (target & kHighBit) != 0;
      if (is_table != (level < kLanguageLevel)) {
        Damaged("the tree is not of three levels (type, name, language)");
      }
      if (is_table) {
        Table(target & ~kHighBit, level + 1, item);
      } else {
        Datum(target, item);
      }
    }
  }

  void Datum(uint32_t offset, Resource& item) {
    Require(offset, kDataEntrySize, "a data entry");
    const uint8_t* const entry = section_ + offset;
    const uint32_t address = ReadLittleEndian32(entry);
    const uint32_t size = ReadLittleEndian32(entry + 4);
    if (address < address_) Damaged("a resource's data lies before the resource section");
    Require(address - address_, size, "a resource's data");
    data_bytes_ += size;
    if (data_bytes_ > size_) Damaged("its resources share their data");
    item.code_page = ReadLittleEndian32(entry + 8);
    const uint8_t* const data = section_ + (address - address_);
    item.data.assign(data, data + size);
    resources_.push_back(std::move(item));
  }

  const uint8_t* section_;
  size_t size_;
  uint32_t address_;
  std::set<uint32_t> tables_;
  size_t entries_ = 0;
  uint64_t data_bytes_ = 0;
  std::vector<Resource> resources_;
};

// Where each part of the written section goes, worked out before anything is written.
class DirectoryWriter {
 public:
  DirectoryWriter(const std::vector<Resource>& resources, uint32_t address)
      : resources_(resources), address_(address) {}

  std::vector<uint8_t> Write() {
    Plan();
    bytes_.assign(total_, 0);
    WriteTables();
    WriteDataEntriesAndData();
    return std::move(bytes_);
  }

 private:
  // The resources' index ranges [first, last) sharing a type, and sharing a type and a name.
  struct Range {
    size_t first;
    size_t last;
  };

  static std::vector<Range> Runs(const std::vector<Resource>& resources, size_t first, size_t last,
                                 bool by_name) {
    std::vector<Range> runs;
    for (size_t at = first; at < last;) {
      size_t end = at + 1;
      while (end < last && resources[end].type == resources[at].type &&
             (!by_name || resources[end].name == resources[at].name)) {
        ++end;
      }
      runs.push_back({at, end});
      at = end;
    }
    return runs;
  }

  void Plan() {
    types_ = Runs(resources_, 0, resources_.size(), false);
    size_t offset = kTableSize + types_.size() * kEntrySize;
    for (const Range& type : types_) {
      type_tables_.push_back(offset);
      const std::vector<Range> names = Runs(resources_, type.first, type.last, true);
      offset += kTableSize + names.size() * kEntrySize;
      names_.insert(names_.end(), names.begin(), names.end());
    }
    for (const Range& name : names_) {
      name_tables_.push_back(offset);
      offset += kTableSize + (name.last - name.first) * kEntrySize;
    }
    data_entries_ = offset;
    offset += resources_.size() * kDataEntrySize;
    for (const Resource& resource : resources_) {
      for (const ResourceKey* key : {&resource.type, &resource.name}) {
        if (key->id || strings_.count(key->name) != 0) continue;
        strings_[key->name] = offset;
        offset += 2 + 2 * key->name.size();
      }
    }
    for (const Resource& resource : resources_) {
      offset = AlignUp(offset, kDataAlignment);
      data_.push_back(offset);
      offset += resource.data.size();
    }
    total_ = offset;
  }

  uint32_t KeyField(const ResourceKey& key) const {
    return key.id ? uint32_t{*key.id} : kHighBit | static_cast<uint32_t>(strings_.at(key.name));
  }

  // A table at `offset` whose entries are `keys` (already in order) pointing at `targets`.
  void Table(size_t offset, const std::vector<const ResourceKey*>& keys,
             const std::vector<uint32_t>& targets) {
    const auto named = std::count_if(keys.begin(), keys.end(),
                                     [](const ResourceKey* key) { return !key->id; });
    WriteLittleEndian16(&bytes_[offset + kNamedCountField], static_cast<uint16_t>(named));
    WriteLittleEndian16(&bytes_[offset + kIdCountField],
                        static_cast<uint16_t>(keys.size() - static_cast<size_t>(named)));
    for (size_t index = 0; index < keys.size(); ++index) {
      uint8_t* const entry = &bytes_[offset + kTableSize + index * kEntrySize];
      WriteLittleEndian32(entry, KeyField(*keys[index]));
      WriteLittleEndian32(entry + 4, targets[index]);
    }
  }

  void WriteTables() {
    std::vector<const ResourceKey*> keys;
    std::vector<uint32_t> targets;
    for (size_t index = 0; index < types_.size(); ++index) {
      keys.push_back(&resources_[types_[index].first].type);
      targets.push_back(kHighBit | static_cast<uint32_t>(type_tables_[index]));
    }
    Table(0, keys, targets);
    size_t name_index = 0;
    for (size_t type = 0; type < types_.size(); ++type) {
      keys.clear();
      targets.clear();
      while (name_index < names_.size() && names_[name_index].last <= types_[type].last) {
        keys.push_back(&resources_[names_[name_index].first].name);
        targets.push_back(kHighBit | static_cast<uint32_t>(name_tables_[name_index]));
        ++name_index;
      }
      Table(type_tables_[type], keys, targets);
    }
    std::vector<ResourceKey> languages;
    for (size_t name = 0; name < names_.size(); ++name) {
      languages.clear();
      targets.clear();
      for (size_t at = names_[name].first; at < names_[name].last; ++at) {
        languages.push_back(ResourceKey::Id(resources_[at].language));
        targets.push_back(static_cast<uint32_t>(data_entries_ + at * kDataEntrySize));
      }
      keys.clear();
      for (const ResourceKey& language : languages) keys.push_back(&language);
      Table(name_tables_[name], keys, targets);
    }
    for (const auto& [name, offset] : strings_) {
      WriteLittleEndian16(&bytes_[offset], static_cast<uint16_t>(name.size()));
      for (size_t unit = 0; unit < name.size(); ++unit) {
        WriteLittleEndian16(&bytes_[offset + 2 + 2 * unit], static_cast<uint16_t>(name[unit]));
      }
    }
  }

  void WriteDataEntriesAndData() {
    for (size_t index = 0; index < resources_.size(); ++index) {
      const Resource& resource = resources_[index];
      uint8_t* const entry = &bytes_[data_entries_ + index * kDataEntrySize];
      WriteLittleEndian32(entry, address_ + static_cast<uint32_t>(data_[index]));
      WriteLittleEndian32(entry + 4, static_cast<uint32_t>(resource.data.size()));
      WriteLittleEndian32(entry + 8, resource.code_page);
      std::copy(resource.data.begin(), resource.data.end(),
                bytes_.begin() + static_cast<ptrdiff_t>(data_[index]));
    }
  }

  const std::vector<Resource>& resources_;
  uint32_t address_;
  std::vector<Range> types_;
  std::vector<Range> names_;
  std::vector<size_t> type_tables_;
  std::vector<size_t> name_tables_;
  size_t data_entries_ = 0;
  std::map<std::u16string, size_t> strings_;
  std::vector<size_t> data_;
  size_t total_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace

bool ResourceKeyBefore(const ResourceKey& a, const ResourceKey& b) {
  if (a.id || b.id) return b.id && (!a.id || *a.id < *b.id);
  const auto upper = [](const std::u16string& text) {
    std::u16string result = text;
    std::transform(result.begin(), result.end(), result.begin(), UpperCase);
    return result;
  };
  const std::u16string a_upper = upper(a.name);
  const std::u16string b_upper = upper(b.name);
  return a_upper != b_upper ? a_upper < b_upper : a.name < b.name;
}

std::vector<Resource> ReadResourceDirectory(const uint8_t* section, size_t size,
                                            uint32_t address) {
  return DirectoryReader(section, size, address).Read();
}

std::vector<uint8_t> WriteResourceDirectory(std::vector<Resource> resources, uint32_t address) {
  const auto before = [](const Resource& a, const Resource& b) {
    if (a.type != b.type) return ResourceKeyBefore(a.type, b.type);
    if (a.name != b.name) return ResourceKeyBefore(a.name, b.name);
    return a.language < b.language;
  };
  std::stable_sort(resources.begin(), resources.end(), before);
  for (size_t index = 1; index < resources.size(); ++index) {
    if (!before(resources[index - 1], resources[index])) {
      throw ToolError("two resources share their type, name and language");
    }
  }
  return DirectoryWriter(resources, address).Write();
}

const Resource* FindFirstResource(const std::vector<Resource>& resources, uint16_t type) {
  for (const Resource& resource : resources) {
    if (resource.type.id == type) return &resource;
  }
  return nullptr;
}

}  // namespace setup_pack
