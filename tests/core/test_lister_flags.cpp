// The flag list and the flag file in both record forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/fixtures/lister_fixture.h"
#include "core/flag_file.h"
#include "core/flag_list.h"

namespace lx {
namespace {

using test::ListerFixture;

// Each call appends the name and one blank to flagString and puts the name in the next slot.
// flagFileIndex is the number of the slot last filled, counted from 1, while flagFileNames is
// indexed from 0. A slot name holds 12 characters, so the 16 of "VERYLONGNAME.ZIP" lose ".ZIP"
// there, but flagString keeps them all.
TEST(FlagList, AddFlaggedFillsSlotAndFlagString) {
  FlagList list;
  addFlagged(list, "a.zip", 3, 1);
  addFlagged(list, "VERYLONGNAME.ZIP", 4, 1);
  EXPECT_EQ(list.flagString, "a.zip VERYLONGNAME.ZIP ");
  EXPECT_EQ(list.flagFileIndex, 2);
  EXPECT_EQ(list.flagFileNames[0].name, "a.zip");
  EXPECT_EQ(list.flagFileNames[0].conference, 3);
  EXPECT_EQ(list.flagFileNames[1].name, "VERYLONGNAME");  // cut to 12
}

// The slots form a ring of fifty: after F50 in slot 50 the index goes back to 1, so F51 replaces
// F1 and the other slots keep their names.
TEST(FlagList, FiftyFirstNameOverwritesSlotOne) {
  FlagList list;
  for (int i = 1; i <= 51; ++i) addFlagged(list, "F" + std::to_string(i), 1, 1);
  EXPECT_EQ(list.flagFileIndex, 1);
  EXPECT_EQ(list.flagFileNames[0].name, "F51");
  EXPECT_EQ(list.flagFileNames[49].name, "F50");
}

// Names compare as if padded with blanks to 12 columns. "FOO.ZIP" with trailing blanks therefore
// matches, "FOO.ZI" differs in column 7, and "LONGERNAME12" matches "LONGERNAME12.ZIP" because the
// extension starts in column 13.
TEST(FlagList, IsFlaggedComparesTwelveColumnsWithoutCase) {
  FlagList list;
  list.flagString = "FOO.ZIP bar.arj LONGERNAME12.ZIP ";
  struct Case {
    const char* name;
    bool flagged;
  } cases[] = {
      {"foo.zip", true},      {"FOO.ZIP     ", true}, {"BAR.ARJ", true},
      {"LONGERNAME12", true}, {"FOO.ZI", false},      {"BAZ.ZIP", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isFlagged(list, c.name), c.flagged) << c.name;
  // With no name flagged nothing is, not even a blank name.
  list.flagString = "";
  for (const char* name : {"FOO.ZIP", "", "            "})
    EXPECT_FALSE(isFlagged(list, name)) << name;
}

// unflag takes out both spellings of the name in one call and upper-cases what remains. Neither it
// nor clearFlagString touches the slots or the index, which matters because endFlagFile writes
// from the slots and not from flagString.
TEST(FlagList, UnflagKeepsOtherNamesUpperCased) {
  FlagList list;
  list.flagString = "FOO.ZIP bar.arj foo.zip baz ";
  addToFlagFileNames(list, "FOO.ZIP", 1, 1);
  unflag(list, "foo.zip");
  EXPECT_EQ(list.flagString, "BAR.ARJ BAZ ");
  EXPECT_EQ(list.flagFileNames[0].name, "FOO.ZIP");  // the slot stays
  clearFlagString(list);
  EXPECT_TRUE(list.flagString.empty());
  EXPECT_EQ(list.flagFileIndex, 1);
}

// ---- the flag file ----

class FlagFileTest : public ListerFixture {
 protected:
  // Builds one record of the path form: a length byte, the path from offset 1, then conference and
  // spare byte at their fixed offsets, with NULs between. The path has to end before
  // kPathRecordConference, or the two bytes set last overwrite part of it.
  static std::string velora(const std::string& path, uint8_t conference, uint8_t spare) {
    std::string r(kPathRecordSize, '\0');
    r[0] = static_cast<char>(path.size());
    r.replace(1, path.size(), path);
    r[kPathRecordConference] = static_cast<char>(conference);
    r[kPathRecordSpare] = static_cast<char>(spare);
    return r;
  }
  // The bare name form has the same length byte and NUL padding, but carries no conference or
  // spare byte.
  static std::string corvane(const std::string& name) {
    std::string r(kBareNameRecordSize, '\0');
    r[0] = static_cast<char>(name.size());
    r.replace(1, name.size(), name);
    return r;
  }
  // The directory callback gives each conference and area pair its own path, so an expected record
  // shows which pair was passed: conference 3, area 1 gives C:\FILES\C3A1\.
  void end(FlagRecordForm form) {
    endFlagFile(list_, form, "C:\\SYSTEM\\GLOBFLAG.1", "C:\\SYSTEM\\GLOBFLG$.1",
                [](uint8_t conference, uint8_t area) {
                  return ShortStr("C:\\FILES\\C" + std::to_string(conference) + "A" +
                                  std::to_string(area) + "\\");
                });
  }
  FlagList list_;
};

TEST_F(FlagFileTest, StartCreatesEmptyFileWhenNoneIsThere) {
  startFlagFile(list_, FlagRecordForm::PathAndConference, "C:\\SYSTEM\\GLOBFLAG.1");
  ASSERT_TRUE(exists("SYSTEM/GLOBFLAG.1"));
  EXPECT_EQ(readFile("SYSTEM/GLOBFLAG.1"), "");
  EXPECT_TRUE(list_.flagString.empty());
}

TEST_F(FlagFileTest, StartReadsBareNamesOfWholeRecords) {
  // The spare bytes 7, 9 and 5 differ, so the value read back tells which record it came from.
  writeFile("SYSTEM/GLOBFLAG.1", velora("C:\\FILES\\A.ZIP", 1, 7) + velora("D:X.ARJ", 2, 9) +
                                     velora("B C.ZIP", 1, 5) +
                                     std::string(100, 'x'));  // a partial record
  startFlagFile(list_, FlagRecordForm::PathAndConference, "C:\\SYSTEM\\GLOBFLAG.1");
  // Directory and drive are dropped, and "B C.ZIP" ends at its blank, since a blank separates the
  // names in flagString.
  EXPECT_EQ(list_.flagString, "A.ZIP X.ARJ B ");
  EXPECT_EQ(list_.spareByte, 5);
  // Reading the file fills no slot. That is what keeps names of an earlier run out of the records
  // endFlagFile writes.
  EXPECT_EQ(list_.flagFileIndex, 0);

  FlagList bare;
  writeFile("SYSTEM/FILEFLAG.1", corvane("ONE.ZIP") + corvane("TWO.LZH"));
  startFlagFile(bare, FlagRecordForm::BareName, "C:\\SYSTEM\\FILEFLAG.1");
  EXPECT_EQ(bare.flagString, "ONE.ZIP TWO.LZH ");
}

// A flag file far longer than flagString holds: the names that fit and,
// with the path form, the last whole record's spare byte, however far away.
TEST_F(FlagFileTest, StartReadsOnlyWhatItKeepsOfAHugeFile) {
  constexpr uint64_t kHugeBytes = uint64_t{1} << 30;
  struct Case {
    FlagRecordForm form;
    std::string record;
    std::string lastRecord;
    const char* file;
  } cases[] = {
      {FlagRecordForm::PathAndConference, velora("C:\\F\\NAME1234.ZIP", 1, 3),
       velora("LAST.ZIP", 1, 42), "SYSTEM/GLOBFLAG.1"},
      {FlagRecordForm::BareName, corvane("NAME1234.ZIP"), corvane("LAST.ZIP"), "SYSTEM/FILEFLAG.1"},
  };
  for (const Case& c : cases) {
    // Enough records to fill flagString, a hole of NULs, the last record and a partial one.
    std::string head;
    // Thirty names of 12 characters, each with its blank, come to 390 characters.
    for (int i = 0; i < 30; ++i) head += c.record;
    writeFile(c.file, head);
    const auto path = root() / c.file;
    // Rounding down to a multiple of the record size puts the last record on a record boundary. At
    // any other offset a reader going by whole records would split it.
    const uint64_t lastAt = kHugeBytes / c.record.size() * c.record.size();
    std::filesystem::resize_file(path, lastAt);
    {
      // The in flag together with out opens the existing file without truncating it. With out
      // alone the head and the hole would be lost.
      std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(static_cast<std::streamoff>(lastAt));
      out << c.lastRecord << "xx";
    }
    FlagList list;
    // Character 6 of the relative name is its slash; swapping it for a backslash gives the DOS
    // path, such as C:\SYSTEM\GLOBFLAG.1.
    startFlagFile(list, c.form, "C:\\" + std::string(c.file).replace(6, 1, "\\"));
    std::string expected;
    while (expected.size() < ShortStr::kMaxLength) expected += "NAME1234.ZIP ";
    // The loop runs up to or past the limit and ShortStr cuts the result, so the expected text may
    // end inside a name.
    EXPECT_EQ(list.flagString, ShortStr(expected));
    if (c.form == FlagRecordForm::PathAndConference) {
      // The records at the head carry 3, so 42 can come only from the last whole record, not from
      // the partial one after it.
      EXPECT_EQ(list.spareByte, 42);
    }
    remove(c.file);
  }
}

TEST_F(FlagFileTest, MissingSystemDirectoryIsARuntimeError) {
  int code = exitCodeOf(
      [&] { startFlagFile(list_, FlagRecordForm::BareName, "C:\\NOWHERE\\FILEFLAG.1"); });
  // A missing file is created, but a missing directory is not: the run ends with the DOS error as
  // its exit code.
  EXPECT_EQ(code, pc::dos::kErrPathNotFound);
  EXPECT_EQ(runtimeErrors_, "Runtime error 3");
}

TEST_F(FlagFileTest, EndWritesThisRunsSlotsInBothForms) {
  list_.flagString = "OLD.ZIP ";  // from an earlier run: not written again
  // The spare byte held in the list goes into each path record, while the conference comes from
  // the slot.
  list_.spareByte = 0x42;
  addFlagged(list_, "new.zip", 3, 1);
  addFlagged(list_, "new.zip", 3, 1);    // twice flagged: two records
  addFlagged(list_, "C:\\X.ZIP", 1, 1);  // a directory part: skipped
  addFlagged(list_, "a/b", 1, 1);        // a slash: skipped
  addFlagged(list_, "D:Y.ZIP", 1, 1);    // a drive: skipped
  addFlagged(list_, "*.GIF", 2, 4);      // wildcards as typed, flagged in area 4
  unflag(list_, "*.GIF");                // still written

  end(FlagRecordForm::PathAndConference);
  // Each path names the area the file was flagged in.
  EXPECT_EQ(readFile("SYSTEM/GLOBFLAG.1"), velora("C:\\FILES\\C3A1\\new.zip", 3, 0x42) +
                                               velora("C:\\FILES\\C3A1\\new.zip", 3, 0x42) +
                                               velora("C:\\FILES\\C2A4\\*.GIF", 2, 0x42));
  EXPECT_FALSE(exists("SYSTEM/GLOBFLG$.1"));

  // The second call writes the same slots again, so ending the file does not use them up, and its
  // records replace the old content instead of following it.
  end(FlagRecordForm::BareName);
  EXPECT_EQ(readFile("SYSTEM/GLOBFLAG.1"),
            corvane("new.zip") + corvane("new.zip") + corvane("*.GIF"));
}

TEST_F(FlagFileTest, EndWithoutRecordsDeletesTheFile) {
  // The file has to exist beforehand, so that its absence afterwards proves a deletion.
  writeFile("SYSTEM/GLOBFLAG.1", velora("C:\\OLD.ZIP", 1, 0));
  addFlagged(list_, "C:\\ONLY.ZIP", 1, 1);  // nothing writable
  end(FlagRecordForm::PathAndConference);
  EXPECT_FALSE(exists("SYSTEM/GLOBFLAG.1"));
  FlagList none;
  // With no slot filled there is no directory to look up, so the callback can stay empty. The file
  // was not there either, and that is no error.
  endFlagFile(none, FlagRecordForm::BareName, "C:\\SYSTEM\\FILEFLAG.1", "C:\\SYSTEM\\FILEFLG$.1",
              {});
  EXPECT_FALSE(exists("SYSTEM/FILEFLAG.1"));
}

TEST_F(FlagFileTest, SlotsStopAtTheFirstFreeOne) {
  addFlagged(list_, "A", 1, 1);
  addFlagged(list_, "B", 1, 1);
  // Emptying slot 1 hides "B" in slot 2, because the walk ends at the first empty name. No record
  // is written, hence no file.
  list_.flagFileNames[0].name = ShortStr();  // slot 1 free: nothing after it counts
  end(FlagRecordForm::BareName);
  EXPECT_FALSE(exists("SYSTEM/GLOBFLAG.1"));
}

}  // namespace
}  // namespace lx
