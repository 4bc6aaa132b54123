/*
 * Tests an atomic writer that stages content away from its target and puts it in place only on
 * commit. They also cover the one-shot helper write_file_atomically and the check
 * same_replaced_file, which tells whether two names end at the same file. Each test works in a
 * per-process temporary directory. It checks the target's contents, and it counts the directory's
 * entries to prove that no staging file is left behind. Failures are expected as tw::Error or
 * tw::FileError, carrying the OS error text, the errno and the path exactly as it was passed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datatypes/errors.h"
#include "graph/io/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode through its stream buffer, so the bytes come back with no
// line-ending translation.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The directory is named by process id, so test processes running at the same time do not collide.
// Tests in one process reuse the name in turn, which works because the destructor removes the
// whole tree.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("tw_atomic_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    // Counts only the direct children, without recursing; a count of one means only the target is
    // there.
    size_t entries() const { return std::distance(fs::directory_iterator(path), {}); }
};

}  // namespace

// Before commit the target still reads "old", so the write went elsewhere. Afterwards exactly one
// entry remains, so the staged file took the target's place instead of staying beside it.
TEST(AtomicFile, ReplacesTheTargetOnlyOnCommit) {
    TempDir dir;
    const fs::path target = dir.path / "graph.bin";
    // The temporary stream is flushed and closed at the end of this full expression, so "old" is
    // on disk before the writer opens the path.
    std::ofstream(target) << "old";
    {
        tw::AtomicFileWriter writer(target.string());
        writer.write("new content");
        EXPECT_EQ(read_all(target), "old");
        writer.commit();
    }
    EXPECT_EQ(read_all(target), "new content");
    EXPECT_EQ(dir.entries(), 1u);
}

// Without commit, destroying the writer discards the staged bytes: the target is unchanged and the
// staging file is gone.
TEST(AtomicFile, AbandonedWriterLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const fs::path target = dir.path / "graph.bin";
    std::ofstream(target) << "old";
    {
        tw::AtomicFileWriter writer(target.string());
        writer.write("half");
    }
    EXPECT_EQ(read_all(target), "old");
    EXPECT_EQ(dir.entries(), 1u);
}

// OS failures surface as tw::Error of kind IO, whose text is the system's message followed by "(os
// error N)".
TEST(AtomicFile, MissingDirectoryAndDirectoryTargetGiveTheOsText) {
    TempDir dir;
    try {
        tw::write_file_atomically((dir.path / "missing" / "x.bin").string(), "x");
        FAIL();
    } catch (const tw::Error& e) {
        EXPECT_EQ(e.kind(), tw::ErrorKind::IO);
        EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
    }
    try {
        // The target is the temporary directory itself, which exists but is not a file.
        tw::write_file_atomically(dir.path.string(), "x");
        FAIL();
    } catch (const tw::Error& e) {
        EXPECT_STREQ(e.what(), "Is a directory (os error 21)");
    }
}

// The same failure read through tw::FileError: path() is the string as passed, not a resolved one,
// and message() equals the what() text checked above.
TEST(AtomicFile, FailuresCarryTheErrnoAndThePathAsGiven) {
    TempDir dir;
    const std::string path = (dir.path / "missing" / "x.bin").string();
    try {
        tw::write_file_atomically(path, "x");
        FAIL();
    } catch (const tw::FileError& e) {
        EXPECT_EQ(e.errno_value(), ENOENT);
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.message(), "No such file or directory (os error 2)");
    }
}

// The chain is link.bin -> sub/hop.bin -> real.bin, each link relative to its own directory. Both
// links survive, only real.bin's content changes, and sub ends with just its two entries, so the
// staging file was made beside the final target and left no trace.
TEST(AtomicFile, FollowsSymlinksAndReplacesTheirFinalTarget) {
    TempDir dir;
    fs::create_directories(dir.path / "sub");
    std::ofstream(dir.path / "sub" / "real.bin") << "old";
    fs::create_symlink("real.bin", dir.path / "sub" / "hop.bin");
    fs::create_symlink("sub/hop.bin", dir.path / "link.bin");
    tw::write_file_atomically((dir.path / "link.bin").string(), "new");
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.bin"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "sub" / "hop.bin"));
    EXPECT_EQ(read_all(dir.path / "sub" / "real.bin"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "sub"), {}), 2);
}

// The constructor itself throws for a FIFO (EINVAL) and for a directory (EISDIR). Afterwards the
// FIFO is still a FIFO and the directory holds only it.
TEST(AtomicFile, RefusesToReplaceWhatIsNotARegularFile) {
    TempDir dir;
    const fs::path fifo = dir.path / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, dir.path}) {
        try {
            tw::AtomicFileWriter writer(path.string());
            FAIL() << path;
        } catch (const tw::FileError& e) {
            EXPECT_EQ(e.path(), path.string());
            EXPECT_EQ(e.errno_value(), path == fifo ? EINVAL : EISDIR);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.entries(), 1u);
}

// Names are compared by where a writer would end up: through ".", symlinks in either argument
// order, hard links, and, for files not yet created, through the resolved path.
TEST(AtomicFile, SameReplacedFileSeesEveryWayToNameOneFile) {
    TempDir dir;
    const auto at = [&](const char* name) { return (dir.path / name).string(); };
    std::ofstream(dir.path / "a") << "a";
    std::ofstream(dir.path / "b") << "b";
    EXPECT_FALSE(tw::same_replaced_file(at("a"), at("b")));
    EXPECT_TRUE(tw::same_replaced_file(at("a"), (dir.path / "." / "a").string()));
    fs::create_symlink("a", dir.path / "to_a");
    EXPECT_TRUE(tw::same_replaced_file(at("to_a"), at("a")));
    EXPECT_TRUE(tw::same_replaced_file(at("a"), at("to_a")));
    // A hard link shares the file without any link text joining the two names, yet it still counts
    // as the same file.
    fs::create_hard_link(dir.path / "a", dir.path / "hard_a");
    EXPECT_TRUE(tw::same_replaced_file(at("hard_a"), at("a")));
    // Links to a file not yet there: both writers would create it.
    fs::create_symlink("new", dir.path / "to_new");
    fs::create_symlink("./new", dir.path / "also_to_new");
    EXPECT_TRUE(tw::same_replaced_file(at("to_new"), at("new")));
    EXPECT_TRUE(tw::same_replaced_file(at("to_new"), at("also_to_new")));
    EXPECT_FALSE(tw::same_replaced_file(at("to_new"), at("a")));
    // Two different names that do not exist yet are different files.
    EXPECT_FALSE(tw::same_replaced_file(at("to_new"), at("other_new")));
    // A directory link on the way is resolved.
    fs::create_directory_symlink(".", dir.path / "here");
    fs::create_symlink("here/new", dir.path / "via_here");
    EXPECT_TRUE(tw::same_replaced_file(at("via_here"), at("new")));
    // A link to itself cannot be resolved; the failure is a FileError with ELOOP that names the
    // path as given.
    fs::create_symlink("loop", dir.path / "loop");
    try {
        (void)tw::same_replaced_file(at("a"), at("loop"));
        FAIL();
    } catch (const tw::FileError& e) {
        EXPECT_EQ(e.errno_value(), ELOOP);
        EXPECT_EQ(e.path(), at("loop"));
    }
}
