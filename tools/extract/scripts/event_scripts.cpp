#include "tools/extract/scripts/event_scripts.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/cook/pack_cook.h"

const std::array<TalkStateArray, TALK_STATES> TALK_STATE_ARRAYS = {{
    {0x30, 0xdb4918}, {0x31, 0xdb9548}, {0x32, 0xdbba70}, {0x33, 0xe19580}, {0x34, 0xe1dda8}, {0x35, 0xe22a78},
    {0x36, 0xe27680}, {0x37, 0xe2cd20}, {0x38, 0xe31080}, {0x39, 0xe35448}, {0x3a, 0xe398d0}, {0x3b, 0xe3df00},
    {0x3c, 0xe3ff78}, {0x3d, 0xe41778}, {0x3e, 0xe44c00}, {0x3f, 0xe459e0}, {0x40, 0xe47bc0}, {0x41, 0xd4d180},
    {0x42, 0xd506d0}, {0x43, 0xd53d08}, {0x44, 0xd57108}, {0x45, 0xd5b650}, {0x46, 0xd61d10}, {0x47, 0xd64cc0},
    {0x48, 0xd67668}, {0x49, 0xd6ca58}, {0x4a, 0xd6e098}, {0x4b, 0xdd0fb8}, {0x4c, 0xdd6458}, {0x4d, 0xddd950},
    {0x4e, 0xde7228}, {0x4f, 0xdec090}, {0x50, 0xdf04a0}, {0x51, 0xdf4e48}, {0x52, 0xdfc400}, {0x53, 0xe03a00},
    {0x54, 0xe07df0}, {0x55, 0xe0a650}, {0x56, 0xe0e800}, {0x57, 0xe10f40}, {0x58, 0xe11f30}, {0x59, 0xe14990},
    {0x5a, 0xe57388}, {0x5b, 0xe5b0c0}, {0x5c, 0xe62990}, {0x5d, 0xe66da8}, {0x5e, 0xe69640}, {0x5f, 0xe6cbb0},
    {0x60, 0xe6ff40}, {0x61, 0xe70fc8}, {0x62, 0xe724a0}, {0x63, 0xe77f20}, {0x64, 0xe7e108}, {0x65, 0xe80d28},
    {0x66, 0xe85758}, {0x67, 0xe8b480}, {0x68, 0xe8f5e8}, {0x69, 0xea5be8}, {0x6a, 0xea7aa0}, {0x6b, 0xea8e00},
    {0x6c, 0xeaa840}, {0x6d, 0xead498}, {0x6e, 0xebf100}, {0x6f, 0xec0520}, {0x70, 0xec1538}, {0x71, 0xec3378},
    {0x72, 0xeaf828}, {0x73, 0xeb1938}, {0x74, 0xeb34c0}, {0x75, 0xeb4a00}, {0x76, 0xea01c0}, {0x77, 0xea2008},
    {0x78, 0xea3ce0}, {0x79, 0xe93340}, {0x7a, 0xe95e68}, {0x7b, 0xe98af0}, {0x7c, 0xeb6218}, {0x7d, 0xeb9a68},
    {0x7e, 0xebcf48}, {0x7f, 0xe9c2f8}, {0x80, 0xe9ecd0}, {0x81, 0xd82470}, {0x82, 0xd86798}, {0x83, 0xd8a828},
    {0x84, 0xd8dd88}, {0x85, 0xda86e0}, {0x86, 0xdabd20}, {0x87, 0xdca8b0}, {0x88, 0xdce148}, {0x89, 0xe49f10},
    {0x8a, 0xe4d840}, {0x8b, 0xda0748}, {0x8c, 0xda4188}, {0x8d, 0xdc2338}, {0x8e, 0xdc6600}, {0x8f, 0xdae0d8},
    {0x90, 0xdb19c8}, {0x91, 0xd99958}, {0x92, 0xd9da58}, {0x93, 0xd72098}, {0x94, 0xd76e00}, {0x95, 0xd7adf8},
    {0x96, 0xd7f308}, {0x97, 0xd90178}, {0x98, 0xd94d50}, {0x99, 0xe90f68}, {0x9a, 0xe546d0}, {0x9b, 0xe510e8},
    {0x9c, 0xe4e9c0}, {0x9d, 0xec4d90},
}};

namespace {

constexpr const char* kReactionWords[REACTION_PROFILE_WORDS] = {"boss-defeated",
                                                                "killed-new-boss",
                                                                "lost-to-boss",
                                                                "armor-25-by-boss",
                                                                "final-boss-defeated",
                                                                "lost",
                                                                "weapon-broken-last",
                                                                "rear-hit",
                                                                "kill-at-25",
                                                                "door-at-25",
                                                                "shield",
                                                                "armor-pickup-at-25",
                                                                "weapon-broken-at-25",
                                                                "ammo-50-at-25",
                                                                "armor-25",
                                                                "weapon-broken",
                                                                "camo-ending",
                                                                "crit",
                                                                "enemy-lost",
                                                                "ammo-pickup-low",
                                                                "ammo-50",
                                                                "kill",
                                                                "hit-flying",
                                                                "locked-on",
                                                                "armor-50",
                                                                "hit",
                                                                "laser-hit",
                                                                "blast-taken",
                                                                "door",
                                                                "armor-pickup",
                                                                "ammo-pickup",
                                                                "hit-flammable",
                                                                "fired",
                                                                "idle",
                                                                "camo-on"};

constexpr int16_t kLowestMarkup = -18;
constexpr int16_t kHighestGlyph = 2296;
constexpr uint32_t kTextReach = 0x4000;  // a text's codes lie within this many bytes of its start

uint32_t load_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One section's bytes as the scan reads them.
struct SectionView {
  const XbeSection& s;
  const uint8_t* raw;
  size_t raw_size;
  uint64_t virtual_end() const { return uint64_t{s.virtual_address} + s.virtual_size; }
  uint32_t word(uint64_t address) const {
    const uint64_t off = address - s.virtual_address;
    return off + 4 <= raw_size ? load_u32(raw + off) : 0;
  }
};

bool text_is_well_formed(const SectionView& v, uint32_t w1) {
  if (w1 < v.s.virtual_address || uint64_t{w1} + 2 > v.virtual_end()) return false;
  const uint64_t limit =
      std::min<uint64_t>({uint64_t{w1} + kTextReach, v.virtual_end(), uint64_t{v.s.virtual_address} + v.raw_size});
  for (uint64_t a = w1; a + 2 <= limit; a += 2) {
    const uint64_t off = a - v.s.virtual_address;
    const int16_t code = static_cast<int16_t>(v.raw[off] | v.raw[off + 1] << 8);
    if (code == -1) return true;
    if (code < kLowestMarkup || code > kHighestGlyph) return false;
  }
  return false;
}

// The operations command_passes knows, as bits.
constexpr uint32_t kEventOps = 1u << EVENT_OP_TEXT | 1u << EVENT_OP_WAIT | 1u << EVENT_OP_SPRITE |
                               1u << EVENT_OP_PORTRAIT | 1u << EVENT_OP_DELAY | 1u << EVENT_OP_PAGE_WAIT |
                               1u << EVENT_OP_END;

bool is_event_op(uint32_t w0) { return w0 < 32 && (kEventOps >> w0 & 1) != 0; }

// The first offset from `off` on, in steps of 4 and not past `last`, whose
// word is an operation; past `last` when there is none. Sixteen words a
// branch where SSE2 is there, four near the end: these runs are most of each
// scan, and a branch every four words held it below the loads' pace.
size_t next_event_op(const uint8_t* raw, size_t off, size_t last) {
#if defined(__SSE2__)
  // 1 <= w <= EVENT_OP_END as one signed compare of (w - 1) with its sign flipped.
  const __m128i one = _mm_set1_epi32(1), flip = _mm_set1_epi32(INT32_MIN);
  const __m128i bound = _mm_set1_epi32(INT32_MIN + static_cast<int32_t>(EVENT_OP_END));
  const auto maybe_ops = [&](size_t at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + at));
    return _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(w, one), flip), bound);
  };
  for (; off + 60 <= last; off += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(maybe_ops(off), maybe_ops(off + 16)),
                                     _mm_or_si128(maybe_ops(off + 32), maybe_ops(off + 48)));
    if (_mm_movemask_epi8(any) == 0) continue;
    for (size_t k = 0; k < 64; k += 4)
      if (is_event_op(load_u32(raw + off + k))) return off + k;
  }
  for (; off + 12 <= last; off += 16) {
    if (_mm_movemask_epi8(maybe_ops(off)) == 0) continue;
    for (size_t k = 0; k < 16; k += 4)
      if (is_event_op(load_u32(raw + off + k))) return off + k;
  }
#endif
  while (off <= last && !is_event_op(load_u32(raw + off))) off += 4;
  return off;
}

bool words_zero(const EventCommand& c, int from, int to) {
  for (int k = from; k <= to; ++k)
    if (c.w[k] != 0) return false;
  return true;
}

bool command_passes(const SectionView& v, const EventCommand& c) {
  switch (c.w[0]) {
    case EVENT_OP_TEXT:
      return words_zero(c, 10, 12) && text_is_well_formed(v, c.w[1]);
    case EVENT_OP_WAIT:
      return c.w[1] == 0 && c.w[2] == 0 && words_zero(c, 4, 12);
    case EVENT_OP_SPRITE:
    case EVENT_OP_PORTRAIT:
      return c.w[11] == FLOAT_ONE_BITS && c.w[12] == FLOAT_ONE_BITS;
    case EVENT_OP_DELAY:
      return words_zero(c, 2, 12);
    case EVENT_OP_PAGE_WAIT:
    case EVENT_OP_END:
      return words_zero(c, 1, 12);
    default:
      return false;
  }
}

// The array starting at addr, or nothing.
std::optional<std::vector<EventCommand>> read_array(const SectionView& v, uint32_t addr) {
  std::vector<EventCommand> commands;
  bool has_text = false;
  for (uint64_t cur = addr;; cur += EVENT_COMMAND_SIZE) {
    if (cur + EVENT_COMMAND_SIZE > v.virtual_end()) return std::nullopt;
    EventCommand c;
    for (int k = 0; k < 13; ++k) c.w[k] = v.word(cur + 4 * k);
    if (!command_passes(v, c)) return std::nullopt;
    commands.push_back(c);
    if (c.w[0] == EVENT_OP_END) {
      if (!has_text) return std::nullopt;
      return commands;
    }
    has_text = has_text || c.w[0] == EVENT_OP_TEXT;
  }
}

std::string used_by_text(const AddressRef& r) {
  char buf[96];
  if (r.code) {
    std::snprintf(buf, sizeof buf, "(code 0x%x)", r.place);
    return buf;
  }
  const uint32_t rp = r.place - REACTION_PROFILES_ADDRESS;
  const uint32_t mu = r.place - MUSIC_RECORDS_ADDRESS;
  const uint32_t dt = r.place - DEALER_TALK_ADDRESS;
  if (rp <= 67 * REACTION_PROFILE_SIZE - 1) {
    const uint32_t word = (rp % REACTION_PROFILE_SIZE) / 4;
    std::snprintf(buf, sizeof buf, "(reaction-profile %u %u %s)", rp / REACTION_PROFILE_SIZE, word,
                  cook_script_reaction_word_name(word));
  } else if (mu <= 81 * MUSIC_RECORD_SIZE - 1 && mu % MUSIC_RECORD_SIZE == MUSIC_BIO_WORD) {
    std::snprintf(buf, sizeof buf, "(music %u)", mu / MUSIC_RECORD_SIZE);
  } else if (dt <= 11) {
    std::snprintf(buf, sizeof buf, "(dealer-talk %u)", dt / 4);
  } else {
    std::snprintf(buf, sizeof buf, "(data 0x%x)", r.place);
  }
  return buf;
}

}  // namespace

const char* cook_script_reaction_word_name(uint32_t word) {
  return word < REACTION_PROFILE_WORDS ? kReactionWords[word] : "";
}

const XbeSection* cook_find_section(const XbeImage& xbe, const char* name) {
  for (const XbeSection& s : xbe.sections)
    if (s.name == name) return &s;
  return nullptr;
}

const uint8_t* cook_section_bytes(const XbeImage& xbe, const XbeSection& section, size_t& size) {
  const size_t file = xbe.bytes.size();
  if (section.raw_offset >= file) {
    size = 0;
    return nullptr;
  }
  size = std::min<size_t>(section.raw_size, file - section.raw_offset);
  return xbe.bytes.data() + section.raw_offset;
}

void cook_script_scan_arrays(const XbeSection& section, const uint8_t* raw, size_t raw_size, uint32_t start,
                             uint32_t end, const std::string& family, std::vector<EventScript>& out) {
  const SectionView v{section, raw, raw_size};
  uint64_t addr = std::max(start, section.virtual_address);
  // An address below the section never starts an array; keep the 4-byte
  // phase of the range's start.
  if (addr != start) addr += (4 - (addr - start) % 4) % 4;
  // Words past the stored bytes read as 0, which opens no command.
  if (raw_size < 4) return;
  const uint64_t stored_end = uint64_t{section.virtual_address} + raw_size;
  while (addr + EVENT_COMMAND_SIZE <= end) {
    // Nearly every word opens no command: its operation alone rules it out.
    const uint64_t last = std::min<uint64_t>(uint64_t{end} - EVENT_COMMAND_SIZE, stored_end - 4);
    if (addr > last) break;
    const uint64_t base = section.virtual_address;
    addr = base + next_event_op(raw, static_cast<size_t>(addr - base), static_cast<size_t>(last - base));
    if (addr > last) break;
    std::optional<std::vector<EventCommand>> commands = read_array(v, static_cast<uint32_t>(addr));
    if (!commands) {
      addr += 4;
      continue;
    }
    EventScript script;
    char name[64];
    std::snprintf(name, sizeof name, "%s_%06x", family.c_str(), static_cast<uint32_t>(addr));
    script.name = name;
    script.family = family;
    script.address = static_cast<uint32_t>(addr);
    script.commands = std::move(*commands);
    addr += uint64_t{EVENT_COMMAND_SIZE} * script.commands.size();
    out.push_back(std::move(script));
  }
}

namespace {

// Work sizes in tested offsets (a code byte or a data word each, about a
// nanosecond): ranges small enough that the last one taken ends the scan
// soon after the others, and a helper thread only where it has enough of
// them to repay its start.
constexpr size_t kTestsPerRange = 32 * 1024;
constexpr size_t kTestsPerHelper = 256 * 1024;

// One offset range of a scanned section and what was found in it.
struct ScanRange {
  uint32_t virtual_address;  // of the section
  const uint8_t* raw;
  size_t from, to;  // offsets tested, [from, to)
  bool code;
  std::vector<AddressRef> found;
};

// The targets' bounds are found first, and with helpers over slices of the
// map's buckets: walking a large map is a chain of cache misses, as long as
// scanning several ranges.
constexpr size_t kBucketsPerSlice = 2048;

// What the caller and its helpers share. Helpers hold it by shared_ptr: one
// that starts after every bucket slice and range is taken finds nothing left
// and touches nothing else (not even the targets), so the caller waits for
// the slices and ranges, not for the threads.
struct ScanShared {
  const std::unordered_map<uint32_t, int32_t>* targets = nullptr;
  size_t buckets = 0, slices = 0;
  std::vector<ScanRange> ranges;
  std::atomic<uint32_t> lowest{UINT32_MAX}, highest{0};
  std::atomic<size_t> next_slice{0}, slices_done{0};
  std::atomic<size_t> next{0}, done{0};
};

// An offset whose value lies within the targets' bounds: rare, and out of
// the scan's loop, which then keeps all it needs in registers.
__attribute__((noinline)) void take_if_target(const ScanRange& r, size_t o, uint32_t value,
                                              const std::unordered_map<uint32_t, int32_t>& targets,
                                              std::vector<AddressRef>& found) {
  auto it = targets.find(value);
  if (it == targets.end()) return;
  AddressRef ref;
  ref.place = r.virtual_address + static_cast<uint32_t>(o);
  ref.target = it->second;
  ref.code = r.code;
  ref.before = r.code && o > 0 ? r.raw[o - 1] : int16_t{-1};
  found.push_back(ref);
}

void scan_range(ScanRange& r, uint32_t lowest, uint32_t highest, const std::unordered_map<uint32_t, int32_t>& targets) {
  const uint8_t* raw = r.raw;
  const size_t to = r.to, step = r.code ? 1 : 4;
  const uint32_t span = highest - lowest;
  std::vector<AddressRef> found;
  for (size_t o = r.from; o < to; o += step) {
    const uint32_t value = load_u32(raw + o);
    if (value - lowest <= span) [[unlikely]]
      take_if_target(r, o, value, targets, found);
  }
  r.found = std::move(found);
}

void bound_slices(ScanShared& shared) {
  uint32_t lowest = UINT32_MAX, highest = 0;
  size_t taken = 0;
  for (size_t i; (i = shared.next_slice.fetch_add(1)) < shared.slices; ++taken) {
    const std::unordered_map<uint32_t, int32_t>& targets = *shared.targets;
    const size_t from = i * kBucketsPerSlice, to = std::min(shared.buckets, from + kBucketsPerSlice);
    for (size_t b = from; b < to; ++b) {
      for (auto it = targets.begin(b); it != targets.end(b); ++it) {
        lowest = std::min(lowest, it->first);
        highest = std::max(highest, it->first);
      }
    }
  }
  if (taken == 0) return;
  for (uint32_t seen = shared.lowest.load(); lowest < seen && !shared.lowest.compare_exchange_weak(seen, lowest);) {
  }
  for (uint32_t seen = shared.highest.load(); highest > seen && !shared.highest.compare_exchange_weak(seen, highest);) {
  }
  shared.slices_done.fetch_add(taken);
}

void take_ranges(ScanShared& shared) {
  // The last slices are short (a slice's walk): spinning with a yield sees
  // them end sooner than an atomic wait's wake-up does on a busy machine.
  while (shared.slices_done.load() < shared.slices) std::this_thread::yield();
  const uint32_t lowest = shared.lowest.load(), highest = shared.highest.load();
  size_t finished = 0;
  for (size_t i; (i = shared.next.fetch_add(1)) < shared.ranges.size(); ++finished)
    scan_range(shared.ranges[i], lowest, highest, *shared.targets);
  if (finished != 0) shared.done.fetch_add(finished);
}

}  // namespace

std::vector<AddressRef> cook_scan_address_refs(const XbeImage& xbe,
                                               const std::unordered_map<uint32_t, int32_t>& targets, int32_t threads) {
  std::vector<AddressRef> refs;
  if (targets.empty()) return refs;
  auto shared = std::make_shared<ScanShared>();
  shared->targets = &targets;
  size_t tests = 0;
  for (const XbeSection& s : xbe.sections) {
    const bool code = s.name == ".text";
    if (!code && s.name != "EVENTSEG" && s.name != ".rdata" && s.name != ".data") continue;
    size_t size = 0;
    const uint8_t* raw = cook_section_bytes(xbe, s, size);
    if (size < 4) continue;
    const size_t step = code ? 1 : 4, chunk = kTestsPerRange * step;
    for (size_t from = 0; from + 4 <= size; from += chunk)
      shared->ranges.push_back({s.virtual_address, raw, from, std::min(from + chunk, size - 3), code, {}});
    tests += (size - 3 + step - 1) / step;
  }
  const size_t wanted =
      std::min<size_t>(threads > 1 ? static_cast<size_t>(threads) : 1, std::max<size_t>(1, tests / kTestsPerHelper));
  if (wanted == 1) {
    // Alone, the walk along the map's own list is the quicker one.
    uint32_t lowest = UINT32_MAX, highest = 0;
    for (const auto& [address, index] : targets) {
      lowest = std::min(lowest, address);
      highest = std::max(highest, address);
    }
    shared->lowest.store(lowest);
    shared->highest.store(highest);
  } else {
    shared->buckets = targets.bucket_count();
    shared->slices = (shared->buckets + kBucketsPerSlice - 1) / kBucketsPerSlice;
  }
  // Helpers start before the bounds are known; a slow start only leaves the
  // caller more slices and ranges.
  for (size_t k = 1; k < wanted; ++k) {
    try {
      std::thread([shared] {
        bound_slices(*shared);
        take_ranges(*shared);
      }).detach();
    } catch (const std::system_error&) {
      break;  // the threads that did start, and the caller, take the rest
    }
  }
  bound_slices(*shared);
  take_ranges(*shared);
  while (shared->done.load() < shared->ranges.size()) std::this_thread::yield();
  size_t count = 0;
  for (const ScanRange& r : shared->ranges) count += r.found.size();
  refs.reserve(count);
  for (const ScanRange& r : shared->ranges) refs.insert(refs.end(), r.found.begin(), r.found.end());
  return refs;
}

namespace {

// The arrays of .data's families, in address order.
void scan_data_arrays(const XbeSection& data, const uint8_t* raw, size_t size, std::vector<EventScript>& out) {
  cook_script_scan_arrays(data, raw, size, BIO_ARRAYS_START, BIO_ARRAYS_END, "bio", out);
  cook_script_scan_arrays(data, raw, size, BARK_ARRAYS_START, BARK_ARRAYS_END, "bark", out);
  cook_script_scan_arrays(data, raw, size, MAKER_ARRAYS_START, MAKER_ARRAYS_END, "maker", out);
}

// .data's arrays on a helper thread while the caller splits EVENTSEG (about
// as many bytes): taken by the helper or, if it has not begun by the time
// they are wanted, by the caller, so a helper that starts late touches
// nothing but this record. The caller waits for a helper that took them
// before it returns, whichever way.
struct DataArrays {
  std::atomic<bool> taken{false}, done{false};
  std::vector<EventScript> found;
  std::exception_ptr failure;
  bool by_helper = false;

  void take(const XbeSection& data, const uint8_t* raw, size_t size) {
    if (taken.exchange(true)) return;
    try {
      scan_data_arrays(data, raw, size, found);
    } catch (...) {
      failure = std::current_exception();
    }
    by_helper = true;
    done.store(true);
    done.notify_all();
  }
  // True when the helper took them first (they are then in found, or
  // failure); else they are the caller's, and a helper does nothing.
  bool wait_for_helper() {
    if (!taken.exchange(true)) {
      done.store(true);
      return false;
    }
    done.wait(false);
    return by_helper;
  }
};

struct DataArraysGuard {
  DataArrays* arrays;
  ~DataArraysGuard() {
    if (arrays != nullptr) arrays->wait_for_helper();
  }
};

}  // namespace

bool cook_find_event_scripts(const XbeImage& xbe, std::vector<EventScript>& out, std::string& error, int32_t threads) {
  out.clear();
  const XbeSection* events = cook_find_section(xbe, "EVENTSEG");
  const XbeSection* data = cook_find_section(xbe, ".data");
  if (events == nullptr || data == nullptr) {
    error = "the XBE has no EVENTSEG or .data section";
    return false;
  }
  size_t events_size = 0, data_size = 0;
  const uint8_t* events_raw = cook_section_bytes(xbe, *events, events_size);
  const uint8_t* data_raw = cook_section_bytes(xbe, *data, data_size);
  std::shared_ptr<DataArrays> helper;
  // On one usable core a helper would only wait for the caller's turn: the
  // record stays, untaken, and the caller takes the arrays.
  if (threads > 1) {
    helper = std::make_shared<DataArrays>();
    if (cook_usable_cores() > 1) {
      try {
        std::thread([helper, data, data_raw, data_size] { helper->take(*data, data_raw, data_size); }).detach();
      } catch (const std::system_error&) {
        helper.reset();
      }
    }
  }
  const DataArraysGuard guard{helper.get()};
  std::vector<EventScript> talk;
  cook_script_scan_arrays(
      *events, events_raw, events_size, events->virtual_address,
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{events->virtual_address} + events->virtual_size, UINT32_MAX)),
      "talk", talk);
  std::unordered_map<uint32_t, size_t> talk_at;
  talk_at.reserve(talk.size());
  for (size_t i = 0; i < talk.size(); ++i) talk_at.emplace(talk[i].address, i);
  for (const TalkStateArray& row : TALK_STATE_ARRAYS) {
    auto it = talk_at.find(row.address);
    if (it == talk_at.end()) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "no command array at 0x%x for state 0x%x", row.address,
                    static_cast<uint32_t>(row.state));
      error = buf;
      return false;
    }
    EventScript script = talk[it->second];
    char name[16];
    std::snprintf(name, sizeof name, "talk_%02x", static_cast<uint32_t>(row.state));
    script.name = name;
    script.state = row.state;
    out.push_back(std::move(script));
  }
  if (talk.size() != out.size()) {
    error = "EVENTSEG holds " + std::to_string(talk.size()) + " arrays, not " + std::to_string(out.size());
    return false;
  }
  if (helper && helper->wait_for_helper()) {
    if (helper->failure) std::rethrow_exception(helper->failure);
    out.insert(out.end(), std::make_move_iterator(helper->found.begin()), std::make_move_iterator(helper->found.end()));
  } else {
    scan_data_arrays(*data, data_raw, data_size, out);
  }
  return true;
}

bool extract_event_scripts(const XbeImage& xbe, std::vector<EventScript>& out, std::string& error, int32_t threads) {
  if (!cook_find_event_scripts(xbe, out, error, threads)) return false;
  cook_script_add_used_by(xbe, out, threads);
  return true;
}

void cook_script_add_used_by(const XbeImage& xbe, std::vector<EventScript>& out, int32_t threads) {
  std::unordered_map<uint32_t, int32_t> by_address;
  by_address.max_load_factor(1.0f);
  by_address.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) by_address.emplace(out[i].address, static_cast<int32_t>(i));
  for (const AddressRef& r : cook_scan_address_refs(xbe, by_address, threads))
    out[static_cast<size_t>(r.target)].used_by.push_back(used_by_text(r));
}
