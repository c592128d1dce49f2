// A file system in memory, mounted with FUSE, that writes down every change and every flush it is
// asked for, in the order they come, so that the crash test can tell which of them a crash could
// have lost (CrashStates.h). It serves one directory tree to the program under test; the files
// put in it before the mount are its durable starting state.
//
// The operations it is asked for are what the kernel sends a file system: a write, whatever
// system call made it (write, pwrite, copy_file_range, a writeback of mapped pages); a create, a
// rename, an unlink; a flush of a file (fsync, fdatasync) or of a directory. What the crash model
// does not cover (links, new directories, symbolic links, devices, fallocate, exchanges) is
// refused and written down as refused, so that a test sees it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace crash {

using Bytes = std::vector<std::uint8_t>;
using Inode = std::uint64_t;

constexpr Inode rootInode = 1;  // FUSE's number for the root directory

struct Node {
    bool directory = false;
    Bytes data;                            // a file's bytes
    std::map<std::string, Inode> entries;  // a directory's names
    mode_t mode = 0644;                    // the permission bits
    uid_t uid = 0;
    gid_t gid = 0;
    std::int64_t modifiedNs = 0;  // the modification time, in nanoseconds
    nlink_t links = 1;
};

// The files and directories, by inode; the root is rootInode.
struct Tree {
    Tree();
    // Puts a file at path ("a.wav", "sub/a.wav"), making the directories on the way.
    Inode put(const std::string& path, Bytes bytes, mode_t mode = 0644);
    // Every file reachable from the root, by path.
    std::map<std::string, Bytes> files() const;

    std::map<Inode, Node> nodes;
    Inode nextInode = rootInode + 1;
};

struct Operation {
    enum class Kind {
        create,          // a new file: inode, named name in directory
        write,           // bytes at offset of inode
        truncate,        // inode's size set to offset
        rename,          // name in directory to toName in toDirectory; inode is the file moved
        unlink,          // name in directory, which named inode
        flushFile,       // fsync or fdatasync (dataOnly) of inode
        flushDirectory,  // fsync of directory
        attributes,      // mode, owner or times of inode changed: not modelled
        refused,         // an operation outside the model: what says which
    };
    Kind kind = Kind::write;
    Inode inode = 0;
    Inode directory = 0;
    std::string name;
    Inode toDirectory = 0;
    std::string toName;
    std::uint64_t offset = 0;
    Bytes bytes;
    bool dataOnly = false;
    std::string what;
    std::string label;  // the operation in words, with the file's name when it was made
};

struct Session;  // the mount and its serving thread

class CrashFileSystem {
public:
    explicit CrashFileSystem(Tree start);
    ~CrashFileSystem();
    CrashFileSystem(const CrashFileSystem&) = delete;
    CrashFileSystem& operator=(const CrashFileSystem&) = delete;

    // Mounts the tree at where (an empty directory) and serves it from a thread until unmount().
    // Returns why it cannot ("" when it is mounted).
    std::string mount(const std::filesystem::path& where);
    // Unmounts it and waits for the serving thread. Nothing is served afterwards.
    void unmount();

    const Tree& start() const { return start_; }
    // What the file system holds now, and the operations in the order they came. Read them only
    // while nothing is served (before mount, after unmount).
    const Tree& now() const { return tree_; }
    const std::vector<Operation>& log() const { return log_; }

    // Called in the serving thread for each operation written down, before the process that
    // asked for it is answered, with that process's id.
    std::function<void(const Operation&, pid_t)> onOperation;

    struct Impl;  // the FUSE callbacks

private:
    Tree start_;
    Tree tree_;
    std::vector<Operation> log_;
    std::map<Inode, std::string> namesSeen_;  // the last name each inode had, for labels
    std::unique_ptr<Session> session_;
};

}  // namespace crash
