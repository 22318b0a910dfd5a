#!/usr/bin/env python3
"""Writes world_folds.inc: one fold template per World record, members in
declaration order, gap members and addresses left out. Run after a World
record changes: python3 src/versus/gen/world_folds.py > src/versus/world_folds.inc"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
HEADERS = ["fixed_math.h", "fighter.h", "combat.h", "ai_state.h", "versus.h", "stage.h",
           "battle_state.h"]
# Records whose folds belong to the progress-part library.
FOREIGN = {"EntrantBuild": "world_hash_slot_detail"}
INTS = {"int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t", "int64_t",
        "uint64_t", "Fixed", "Angle", "bool"}
WANTED = ["FixedVec3", "FixedMat3", "FixedXform", "WeaponSlot", "TriggerRecord", "LockSlot",
          "HitPoint", "FighterCamera", "FighterCombat", "FighterCamo", "FighterPose", "Fighter",
          "Shot", "ThreatLists", "CombatEvent", "SightEntry", "FighterHud", "LockWarning",
          "AiWeapon", "AiState", "RepeatWords", "StageSetup", "ShapeTriangle", "StageProp",
          "SupplyCraft", "SupplyCrate", "StageEvent", "BattleSlot", "BattleEvent", "BattleResult"]


def structs():
    out = {}
    for name in HEADERS:
        text = (ROOT / "src/world" / name).read_text()
        text = re.sub(r"//[^\n]*", "", text)
        for m in re.finditer(r"struct\s+(?:__attribute__\(\(packed\)\)\s+)?(\w+)\s*\{(.*?)\n\};",
                             text, re.S):
            out[m.group(1)] = m.group(2)
    return out


def members(body):
    res = []
    for stmt in body.split(";"):
        stmt = " ".join(stmt.split())
        if not stmt or "(" in stmt.split("=")[0]:
            continue
        m = re.match(r"((?:const\s+)?[\w:<>]+\*?)\s+(.*)", stmt)
        typ, rest = m.group(1), m.group(2)
        # Split declarators at top-level commas (initialisers may hold braces).
        decls, depth, cur = [], 0, ""
        for ch in rest:
            if ch in "{(":
                depth += 1
            elif ch in "})":
                depth -= 1
            if ch == "," and depth == 0:
                decls.append(cur)
                cur = ""
            else:
                cur += ch
        decls.append(cur)
        for d in decls:
            d = d.split("=")[0].strip()
            dm = re.match(r"(\*?)(\w+)((?:\[\w+\])*)", d)
            ptr, name, dims = dm.group(1), dm.group(2), re.findall(r"\[(\w+)\]", dm.group(3))
            res.append((typ + ptr, name, dims))
    return res


def emit(name, body):
    lines = [f"template <typename S>", f"void fold_{name}(S& h, const {name}& r) {{"]
    for typ, mem, dims in members(body):
        if mem.startswith("gap_") or typ.endswith("*") or typ.startswith("std::"):
            continue
        if typ in INTS:
            call = "fold_value(h, {})"
        elif typ in FOREIGN:
            call = f"fold_foreign(h, {FOREIGN[typ]}, {{}})"
        else:
            call = f"fold_{typ}(h, {{}})"
        expr = f"r.{mem}"
        if not dims:
            lines.append("  " + call.format(expr) + ";")
        else:
            idx = "ijk"[: len(dims)]
            ind = "  "
            for k, dim in enumerate(dims):
                lines.append(f"{ind}for (const auto& e{k} : {expr if k == 0 else 'e' + str(k - 1)})")
                ind += "  "
            lines.append(ind + call.format("e" + str(len(dims) - 1)) + ";")
    lines.append("}")
    return "\n".join(lines)


def main():
    s = structs()
    print("// Written by src/versus/gen/world_folds.py from the World's record headers.")
    print("// One fold per record: members in declaration order, gaps and addresses left out.")
    for name in WANTED:
        print()
        print(emit(name, s[name]))


main()
