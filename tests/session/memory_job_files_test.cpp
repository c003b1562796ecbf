// A session over files in memory (the WebAssembly build's) against the same session on disk: the
// same commands give the same outcomes and the same bytes.
#include "session/memory_job_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/session.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/files.h"

namespace tarnwick {
namespace {

using namespace testing;

// Stands in for the user's answers during a save: it gives the same target each time and agrees to
// any replacement, so a session runs without asking.
class TargetChoices final : public TSaveChoices {
 public:
  explicit TargetChoices(std::string path) : path_(std::move(path)) {}
  std::optional<SaveTarget> ChooseTarget() override { return SaveTarget::Path(path_); }
  bool MayReplace(const std::filesystem::path&) override { return true; }

 private:
  std::string path_;
};

std::string AsString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(MemoryJobFiles, ASessionOverThemWritesWhatTheSameSessionWritesOnDisk) {
  // A width of 13 is not a multiple of 8, so a one-bit row ends with 3 unused bits in its second
  // byte. The hex output must treat them alike in both sessions.
  const auto picture = BmpFile(13, 5, 24, {}, [](int x, int y) { return 0x103070u * static_cast<std::uint32_t>(x + 2 * y); });
  TempDir dir;
  WriteFileBytes(dir / "in.bmp", picture);
  auto memory = std::make_shared<MemoryJobFiles>();
  memory->AddInput("pictures/in.bmp", AsString(picture));

  struct Save {
    const char* name;
    HexOutput output;
    std::vector<std::string> files;  // what the save writes, the first its target
  };
  HexOutput header;
  header.format = HexOutput::Format::CHeader;
  // A fixed name keeps the generated identifiers from depending on the target path, which differs
  // between the two sessions.
  header.cName = "logo";
  HexOutput split = header;
  split.split = true;
  const Save saves[] = {
      {"hex data file", {}, {"out.txt"}},
      {"C header", header, {"out.h"}},
      {"split C header", split, {"split.h", "split.c"}},
  };
  for (const Save& save : saves) {
    SCOPED_TRACE(save.name);
    // New sessions for each case, so nothing loaded or converted earlier carries over. The memory
    // files are shared by the cases, which is why the target names must differ.
    TSession disk;
    ASSERT_TRUE(disk.Load(dir / "in.bmp").ok());
    ASSERT_TRUE(disk.Convert(Conversion::Monochrome).ok());
    TargetChoices onDisk((dir / save.files[0]).string());
    ASSERT_TRUE(disk.SaveConvertedHex("in.bmp", onDisk, save.output).ok());

    TSession inMemory(memory);
    // The input was added without the leading "./", so loading it this way also checks that the
    // spellings meet in one file.
    ASSERT_TRUE(inMemory.Load("./pictures/in.bmp").ok());
    ASSERT_TRUE(inMemory.Convert(Conversion::Monochrome).ok());
    TargetChoices inMemoryChoices(save.files[0]);
    const Outcome saved = inMemory.SaveConvertedHex("in.bmp", inMemoryChoices, save.output);
    ASSERT_TRUE(saved.ok()) << saved.text;
    // The split header names one target but writes two files, and the .c file must appear beside
    // the .h with the same bytes as on disk.
    for (const std::string& file : save.files) {
      ASSERT_TRUE(memory->Outputs().contains(file)) << file;
      EXPECT_EQ(memory->Outputs().at(file), AsString(ReadFileBytes(dir / file))) << file;
    }
  }
}

TEST(MemoryJobFiles, NamesOfNoFileOrOfAFolderAreNoPictureAndSpellingsOfOneFileAreOne) {
  auto memory = std::make_shared<MemoryJobFiles>();
  // Adding a file also makes its folder known. Its two bytes are no complete picture, which does
  // not matter because the file is never loaded here.
  memory->AddInput("sub/a.bmp", "BM");
  TSession session(memory);
  for (const char* name : {"missing.bmp", "sub", "sub/"}) {
    SCOPED_TRACE(name);
    const Outcome outcome = session.Load(name);
    EXPECT_EQ(outcome.kind, Outcome::Kind::Refused);
    EXPECT_EQ(outcome.text, "The picture does not exist.");
  }
  EXPECT_EQ(memory->KindOf("sub"), JobFiles::Kind::Folder);
  EXPECT_EQ(memory->KindOf("/sub/a.bmp"), JobFiles::Kind::File);
  EXPECT_EQ(memory->IdentityOf("sub/../sub/a.bmp"), memory->IdentityOf("./sub/a.bmp"));
  EXPECT_NE(memory->IdentityOf("sub/a.bmp"), memory->IdentityOf("sub"));
  // No folder x was ever added, so ".." must be resolved from the text of the path alone.
  EXPECT_EQ(memory->OutputFileOf("x/../new.txt"), memory->OutputFileOf("new.txt"));
  // A file stands where a folder is wanted, and the answer is the text of the usual system error.
  EXPECT_EQ(memory->PrepareFolder("sub/a.bmp"), "Not a directory");
}

TEST(MemoryJobFiles, AGroupsSavesTakeTheirPlacesOnlyWhenCommitted) {
  MemoryJobFiles memory;
  const std::unique_ptr<JobOutputGroup> group = memory.NewGroup();
  SaveTarget target = SaveTarget::Path("a.txt");
  // The target holds a plain pointer, so the group must stay alive until the save has been
  // committed.
  target.group = group.get();
  std::unique_ptr<ByteSink> out = memory.OpenOutput(target);
  // Reserve announces the size that the writes must add up to, here 3 bytes.
  out->Reserve(3);
  out->Write("abc", 3);
  // For a target in a group this hands over the finished bytes without publishing them: Outputs
  // stays empty and the name is still missing until CommitAll.
  memory.Commit(target, std::move(out));
  EXPECT_TRUE(memory.Outputs().empty());
  EXPECT_EQ(memory.KindOf("a.txt"), JobFiles::Kind::Missing);
  JobOutputGroup* groups[] = {group.get()};
  memory.CommitAll(groups);
  EXPECT_EQ(memory.Outputs().at("a.txt"), "abc");
  EXPECT_TRUE(group->Failures().empty());

  // A writer whose size drifted from what it announced fails its save, which then keeps nothing.
  const std::unique_ptr<JobOutputGroup> drifted = memory.NewGroup();
  SaveTarget b = SaveTarget::Path("b.txt");
  b.group = drifted.get();
  std::unique_ptr<ByteSink> short_ = memory.OpenOutput(b);
  // Four bytes are announced and three written. The mismatch is reported through the group's
  // Failures, under the target's name, rather than by an exception from the commit.
  short_->Reserve(4);
  short_->Write("abc", 3);
  memory.Commit(b, std::move(short_));
  JobOutputGroup* more[] = {drifted.get()};
  memory.CommitAll(more);
  // ASSERT rather than EXPECT, because the next line reads element 0 and needs the list not to be
  // empty.
  ASSERT_EQ(drifted->Failures().size(), 1u);
  EXPECT_EQ(drifted->Failures()[0].name, "b.txt");
  EXPECT_FALSE(memory.Outputs().contains("b.txt"));
}

}  // namespace
}  // namespace tarnwick
