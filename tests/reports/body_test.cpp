// The report body: members, serialisation (checked by Python's json), the
// log tail, cuts, the size fit, the packed replay (unpacked by python3-lz4)
// and the picture (read by Pillow).
#include <SDL_image.h>

#include "src/versus/fightrec.h"
#include "tests/fixtures/fight_record_fixture.h"
#include "tests/fixtures/run_command.h"
#include "tests/reports/report_test_util.h"

namespace {

using nlohmann::json;
using report_test::write_text;

// Builds report bodies from hand-made queued reports and checks the result both in C++ and with
// separate Python programs, so that the writer is not tested only against itself. Most tests go
// from a plain report through build_report_json to the JSON members; the size fit is a second step
// that two tests call themselves. All tests share one scratch folder, made on the first call and
// reused afterwards, so files with fixed names are overwritten from one check to the next. The
// folder path is joined to file names directly and has to end in a separator.
std::string folder() {
  static const std::string f = report_test::fresh_folder("body");
  return f;
}

// Python's verdict on text through a script reading it from a file.
std::string python(const std::string& script, const std::string& text) {
  const std::string input = folder() + "input.bin";
  const std::string code = folder() + "check.py";
  write_text(input, text);
  write_text(code, script);
  // Error output is joined to the normal output, so a Python traceback appears in the failed
  // comparison instead of being lost. The print calls add the line break that the expected strings
  // end with.
  return fixtures::command_output("/usr/bin/python3 '" + code + "' '" + input + "' 2>&1");
}

QueuedReport plain_report(const std::string& log_path) {
  QueuedReport r;
  r.kind = "startup";
  // The message holds a valid two-byte character and a lone 0xff, which is not valid UTF-8, so
  // that both kinds go through the serialiser.
  r.message = "start: caf\xc3\xa9 \xff broken";
  r.context = report_build_context();
  r.context["session"] = "0123456789abcdef";
  r.log_path = log_path;
  r.uptime = 12;
  return r;
}

// Stops before the size fit, so the tests see the log and the attachments as they were built,
// whatever the size of the body.
json body_of(QueuedReport r) {
  json body;
  build_report_json(body, r);
  return body;
}

TEST(ReportBody, MembersInOrderAndPythonSerialisesTheSameBytes) {
  QueuedReport r = plain_report(folder() + "missing.log");
  json body;
  build_report_json(body, r);
  std::string text;
  fit_report_size(text, body);
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  // The keys come out in alphabetical order because the JSON library keeps objects in a sorted
  // map. The Python check relies on this through sort_keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"build", "game", "id", "kind", "log", "message", "session", "settings",
                                            "stack", "system", "uptime", "version"}));
  EXPECT_EQ(body["log"], json::array({"(no run log)"}));
  EXPECT_EQ(body["session"], "0123456789abcdef");
  EXPECT_EQ(body["uptime"], 12);
  EXPECT_EQ(body["version"], 1);
  // Invalid UTF-8 goes out as U+FFFD.
  EXPECT_NE(text.find("\"message\":\"start: caf\xc3\xa9 \xef\xbf\xbd broken\""), std::string::npos) << text;
  // Python parses the text and writes it again with sorted keys, no spaces and unescaped
  // characters. Equal text means that both sides agree byte for byte.
  const std::string same = python(
      "import json,sys\n"
      "t=open(sys.argv[1],'rb').read().decode('utf-8')\n"
      "print('same' if json.dumps(json.loads(t),separators=(',',':'),sort_keys=True,ensure_ascii=False)==t "
      "else 'differs')\n",
      text);
  EXPECT_EQ(same, "same\n");

  QueuedReport early = plain_report("");  // no run log at all
  early.uptime = 0;
  early.context = json("not an object");
  // A context that is not an object must not break the report: the session falls back to sixteen
  // zeros and the build to an empty object.
  const json b = body_of(std::move(early));
  EXPECT_EQ(b["uptime"], 0);
  EXPECT_EQ(b["session"], "0000000000000000");
  EXPECT_EQ(b["build"], json::object());
  EXPECT_EQ(b["log"], json::array({"(no run log)"}));
}

TEST(ReportBody, LogTail) {
  // 60,000 bytes of numbered lines: the window starts at byte 10,848 and
  // the part of a line before the first break there is dropped.
  std::string log;
  for (int i = 0; log.size() < 60000; ++i)
    log += "line " + std::to_string(i) + " of the run" + std::string(40, '.') + "\n";
  // The cut falls where it may within a line, so the last line can lack its break; it still has to
  // appear in the log.
  log.resize(60000);
  const std::string path = folder() + "run60k.log";
  write_text(path, log);
  json lines = body_of(plain_report(path))["log"];
  const size_t first_break = log.find('\n', 10848);
  EXPECT_EQ(lines[0], log.substr(first_break + 1, log.find('\n', first_break + 1) - first_break - 1));
  EXPECT_EQ(lines.back(), log.substr(log.rfind('\n') + 1));
  // Breaks and lines match in number: n breaks split the window into n + 1 pieces, and the first
  // piece is dropped.
  EXPECT_EQ(lines.size(), std::count(log.begin() + 10848, log.end(), '\n'));

  // A short log whole; "\r\n" loses its "\r"; a long line is cut to 400.
  write_text(path, "one\r\ntwo\n" + std::string(1000, 'z') + "\n");
  lines = body_of(plain_report(path))["log"];
  EXPECT_EQ(lines, json::array({"one", "two", std::string(400, 'z')}));

  // 2,500 lines within the window leave the last 2,000.
  log.clear();
  // 2,500 lines of two bytes are only 5,000 bytes, far below the 49,152 byte window, so the line
  // limit alone is at work.
  for (int i = 0; i < 2500; ++i) log += std::to_string(i % 10) + "\n";
  write_text(path, log);
  lines = body_of(plain_report(path))["log"];
  ASSERT_EQ(lines.size(), 2000u);
  EXPECT_EQ(lines[0], "0");  // line 500
}

TEST(ReportBody, CutsOfMessageNoteAndStack) {
  QueuedReport r = plain_report("");
  r.message = std::string(700, 'm');
  r.note = std::string(1200, 'n');
  // Seventy entries exceed the limit of 64, and the first is also longer than the 200 characters
  // an entry may have. The rest carry their index, so the last one kept shows that the cut is at
  // the end.
  for (int i = 0; i < 70; ++i) r.stack.push_back(i == 0 ? std::string(300, 's') : "0x" + std::to_string(i));
  const json b = body_of(std::move(r));
  EXPECT_EQ(b["message"], std::string(500, 'm'));
  EXPECT_EQ(b["note"], std::string(1000, 'n'));
  ASSERT_EQ(b["stack"].size(), 64u);
  EXPECT_EQ(b["stack"][0], std::string(200, 's'));
  EXPECT_EQ(b["stack"][63], "0x63");
}

TEST(ReportBody, TheLogShrinksByQuartersAndAttachmentsStay) {
  json body = json::object();
  body["kind"] = "hang";
  json log = json::array();
  for (int i = 0; i < 1000; ++i) log.push_back(std::to_string(1000 + i) + std::string(386, '.'));
  body["log"] = log;
  body["shot"] = std::string(400000, 'A');
  body["replay"] = std::string(300000, 'B');
  std::string text;
  fit_report_size(text, body);
  // 1,000 lines of ~392 bytes: minus 250, then minus 187, and 563 fit.
  ASSERT_EQ(body["log"].size(), 563u);
  // Lines are dropped from the front, oldest first: 250 + 187 = 437 are gone, so the first one
  // left is 1000 + 437. The second quarter is 750 / 4, rounded down to 187.
  EXPECT_EQ(body["log"][0].get<std::string>().substr(0, 4), "1437");
  EXPECT_EQ(body["shot"].get<std::string>().size(), 400000u);
  // The text must belong to the shrunken body and not to an earlier, larger attempt.
  EXPECT_EQ(text, report_json_text(body));
  EXPECT_GT(text.size(), 700000u);

  json small = json::object();
  small["log"] = json::array({"a"});
  fit_report_size(text, small);
  EXPECT_EQ(text, "{\"log\":[\"a\"]}");
}

TEST(ReportBody, ReplayUnpacksToTheFightBytes) {
  fixtures::FightFixtureOptions o;
  o.steps = 40;
  FightRecorder rec;
  const std::vector<uint8_t> fight = fixtures::record_fight(o, rec);
  ASSERT_FALSE(fight.empty());
  QueuedReport r = plain_report("");
  r.fight = fight;
  const json b = body_of(std::move(r));
  ASSERT_TRUE(b.contains("replay"));
  // This is the unpacked size, not the length of the packed or encoded data.
  EXPECT_EQ(b["replay_bytes"], fight.size());
  // The script finds this file by replacing input.bin in its own argument, so both have to be in
  // the same folder.
  write_text(folder() + "fight.bin", std::string(fight.begin(), fight.end()));
  // The script undoes the packing by itself: base64, an 8-byte tag, a 4-byte little-endian length,
  // then one LZ4 block. Step records are stored by byte position, so with c = 3 steps of s = 2
  // bytes, byte 1 of step 0 is at 1 * 3 + 0 = 3 and returns to 1. Then each step is XORed with the
  // one before, in rising order, because the previous step must already be restored.
  const std::string verdict = python(
      "import base64,lz4.block,struct,sys\n"
      "p=base64.b64decode(open(sys.argv[1],'rb').read())\n"
      "assert p[:8]==b'KGFIGHZ1'\n"
      "n=struct.unpack('<I',p[8:12])[0]\n"
      "d=bytearray(lz4.block.decompress(p[12:],uncompressed_size=n))\n"
      "if d[:8]==b'KGFIGHT1':\n"
      "  o=struct.unpack('<I',d[8:12])[0]\n"
      "  if d[o:o+4]==b'STEP':\n"
      "    c,s=struct.unpack('<II',d[o+4:o+12]); a=o+12\n"
      "    planes=d[a:a+c*s]; steps=bytearray(c*s)\n"
      "    for j in range(s):\n"
      "      for i in range(c): steps[i*s+j]=planes[j*c+i]\n"
      "    for i in range(1,c):\n"
      "      for j in range(s): steps[i*s+j]^=steps[(i-1)*s+j]\n"
      "    d[a:a+c*s]=steps\n"
      "f=open(sys.argv[1].replace('input.bin','fight.bin'),'rb').read()\n"
      "print('same' if bytes(d)==f else 'differs')\n",
      b["replay"].get<std::string>());
  EXPECT_EQ(verdict, "same\n");

  // Noise that packs above 1.5 MiB is left out and named in the message.
  std::vector<uint8_t> noise(2000000);
  uint32_t x = 1;
  // The top byte of a simple generator has no repeats that LZ4 can use, so the 2,000,000 bytes
  // stay above the limit of 1,572,864.
  for (uint8_t& v : noise) v = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  QueuedReport big = plain_report("");
  big.message = "no frame for 15 seconds";
  big.fight = noise;
  const json nb = body_of(std::move(big));
  EXPECT_FALSE(nb.contains("replay"));
  EXPECT_EQ(nb["message"], "no frame for 15 seconds (replay left out: " +
                               std::to_string(fightrec_pack_lz4(noise).size() / 1024) + " KiB)");
}

TEST(ReportBody, PictureIsAJpegAtMost512WideAndItsFileGoes) {
  struct Case {
    int w, h;
    const char* seen;
  };
  // The three sizes cover shrinking by the ratio 512/1280, a height that would round to 0 and is
  // held at 1, and a small picture that is not enlarged.
  for (const Case& c : {Case{1280, 960, "512x384 JPEG"}, Case{2000, 1, "512x1 JPEG"}, Case{300, 200, "300x200 JPEG"}}) {
    SCOPED_TRACE(c.seen);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0xff3366cc);
    const std::string path = folder() + "shot-test.png";
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    QueuedReport r = plain_report("");
    r.shot_path = path;
    const json b = body_of(std::move(r));
    // Building the body uses up the picture file, so a report can be built with its picture only
    // once.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(b.contains("shot"));
    const std::string seen = python(
        "import base64,io,sys\nfrom PIL import Image\n"
        "i=Image.open(io.BytesIO(base64.b64decode(open(sys.argv[1],'rb').read())))\n"
        "print('%dx%d %s'%(i.size[0],i.size[1],i.format))\n",
        b["shot"].get<std::string>());
    EXPECT_EQ(seen, std::string(c.seen) + "\n");
  }
  // Not a picture: left out, and the file still goes.
  const std::string bad = folder() + "shot-bad.png";
  // The file exists but cannot be decoded. It must still be deleted, or unreadable pictures would
  // pile up on disk.
  write_text(bad, "not a png");
  QueuedReport r = plain_report("");
  r.shot_path = bad;
  EXPECT_FALSE(body_of(std::move(r)).contains("shot"));
  EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace
