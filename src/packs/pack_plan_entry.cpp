// Kind 9: the cook plan as the core pack stores it (packs with their items,
// textures, sources; the manifest and tables travel as entries of their own).
#include "src/cook/pack_plan.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_payload.h"

namespace {

constexpr uint64_t PACK_MIN = 4 + 4;
constexpr uint64_t ITEM_MIN = 4 + 4 + 4 + 4;
constexpr uint64_t TEXTURE_MIN = 4 + 4 + 4 + 4;

void write_plan_pack(PayloadWriter& w, const PlanPack& p) {
  w.string(p.name);
  w.count(p.items.size());
  for (const PlanItem& item : p.items) {
    w.i32(item.kind);
    w.i32(item.asset);
    w.string(item.name);
    w.i32(item.untextured);
  }
}

void write_plan(PayloadWriter& w, const PackPlan& plan) {
  w.count(plan.packs.size());
  for (const PlanPack& p : plan.packs) write_plan_pack(w, p);
  w.count(plan.textures.size());
  for (const PlanTexture& t : plan.textures) {
    w.string(t.file);
    w.string(t.format);
    w.i32(t.width);
    w.i32(t.height);
  }
  w.count(plan.sources.size());
  for (const std::string& s : plan.sources) w.string(s);
}

// Byte for byte, without a char conversion of each value (bytes above 127).
std::string as_text(const std::vector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// The plan hashes cover exactly these bytes, so the entry and the hashes share one writer.
std::string pack_plan_payload(const PackPlan& plan) {
  PayloadWriter w;
  write_plan(w, plan);
  return as_text(w.bytes);
}

std::string pack_plan_pack_bytes(const PlanPack& pack) {
  PayloadWriter w;
  write_plan_pack(w, pack);
  return as_text(w.bytes);
}

void PackBuilder::add_plan(uint32_t kind, int32_t id, std::string_view name, const PackPlan& plan) {
  PayloadWriter w;
  write_plan(w, plan);
  add_entry(kind, id, name, std::move(w.bytes));
}

void read_pack_plan(PackCursor& c, PackPlan& plan) {
  uint32_t n = c.read_count(1);
  read_records(c, n, PACK_MIN, plan.packs, [&](PlanPack& p) {
    c.read_string(p.name);
    uint32_t items = c.read_count(1);
    read_records(c, items, ITEM_MIN, p.items, [&](PlanItem& item) {
      item.kind = c.read_i32();
      item.asset = c.read_i32();
      c.read_string(item.name);
      item.untextured = c.read_i32();
    });
  });
  n = c.read_count(1);
  read_records(c, n, TEXTURE_MIN, plan.textures, [&](PlanTexture& t) {
    c.read_string(t.file);
    c.read_string(t.format);
    t.width = c.read_i32();
    t.height = c.read_i32();
  });
  n = c.read_count(1);
  read_records(c, n, 4, plan.sources, [&](std::string& s) { c.read_string(s); });
}
