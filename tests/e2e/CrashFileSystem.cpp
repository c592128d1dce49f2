// The FUSE side of the crash test's file system: libfuse's low-level interface, one request at a
// time, in a thread of the test program.
#define FUSE_USE_VERSION 34
#include "e2e/CrashFileSystem.h"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace crash {

// The root stands in no entries table, so it is made here under its fixed number. The walks in
// put, files and the CrashFileSystem constructor all start with nodes.at(rootInode), which would
// throw without it.
Tree::Tree() {
    Node root;
    root.directory = true;
    root.mode = 0755;
    root.links = 2;
    nodes.emplace(rootInode, root);
}

// Makes the directories that are missing on the way and stores the rest of path as the file's
// name. For "a/b.wav" the loop runs once, with part "a", and leaves start at 2, so the file's
// entry is "b.wav" in "a". The path is relative to the root and has no leading slash, which would
// be taken for a directory with an empty name.
Inode Tree::put(const std::string& path, Bytes bytes, mode_t mode) {
    Inode directory = rootInode;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos;
         start = slash + 1) {
        const std::string part = path.substr(start, slash - start);
        auto& entries = nodes.at(directory).entries;
        if (const auto found = entries.find(part); found != entries.end()) {
            directory = found->second;
            continue;
        }
        Node node;
        node.directory = true;
        node.mode = 0755;
        node.links = 2;
        const Inode inode = nextInode++;
        nodes.emplace(inode, node);
        nodes.at(directory).entries[part] = inode;
        directory = inode;
    }
    Node node;
    node.data = std::move(bytes);
    node.mode = mode;
    // Numbers are handed out in rising order and not reused; create carries on from the same
    // counter once the tree is mounted.
    const Inode inode = nextInode++;
    nodes.emplace(inode, std::move(node));
    nodes.at(directory).entries[path.substr(start)] = inode;
    return inode;
}

// Gives the files that can be reached by name, under paths in the form that put takes. A node that
// has lost its last name stays in nodes but is left out here, and a directory without files leaves
// no trace in the result.
std::map<std::string, Bytes> Tree::files() const {
    std::map<std::string, Bytes> result;
    // A std::function, because the lambda calls itself by name, which it could not do while its
    // own type was still being deduced.
    const std::function<void(Inode, const std::string&)> walk = [&](Inode directory,
                                                                    const std::string& prefix) {
        for (const auto& [name, inode] : nodes.at(directory).entries) {
            const Node& node = nodes.at(inode);
            if (node.directory) {
                walk(inode, prefix + name + "/");
            } else {
                result[prefix + name] = node.data;
            }
        }
    };
    walk(rootInode, "");
    return result;
}

namespace {

// The wall clock, not a steady one: these values are shown to programs as modification times.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What libfuse says while mounting, for the reason a mount failed.
std::mutex fuseMessagesLock;
// Global because libfuse's log function is set for the whole process and is given no user pointer.
// The text is therefore shared by all file systems of the process, and mount clears it before it
// starts.
std::string fuseMessages;

// Messages are appended as they come, since one failure may be told in several of them. vsnprintf
// cuts a message at 1023 characters and still ends it with a NUL.
void keepFuseMessage(enum fuse_log_level, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    const std::lock_guard<std::mutex> hold(fuseMessagesLock);
    fuseMessages += text;
}

}  // namespace

// What one mount owns. mount fills it and unmount empties it; a null session means that there is
// nothing to unmount, and the thread runs only while session is set.
struct Session {
    fuse_session* session = nullptr;
    std::thread thread;
    bool mounted = false;
};

// The request handlers, static because libfuse takes plain function pointers. Each request must be
// answered exactly once: where a helper named OrReply returns nothing, it has answered already and
// the handler just returns. A handler that changes something updates the tree first, then calls
// note, then answers, so the calling process stays blocked in its system call until the operation
// is in the log. One thread runs the session loop, so handlers of the same file system do not
// overlap.
struct CrashFileSystem::Impl {
    static CrashFileSystem& self(fuse_req_t request) {
        return *static_cast<CrashFileSystem*>(fuse_req_userdata(request));
    }

    static struct stat attributesOf(Inode inode, const Node& node) {
        struct stat st {};
        st.st_ino = inode;
        st.st_mode = (node.directory ? S_IFDIR : S_IFREG) | node.mode;
        st.st_nlink = node.links;
        st.st_uid = node.uid;
        st.st_gid = node.gid;
        st.st_size = static_cast<off_t>(node.data.size());
        st.st_blksize = 4096;
        // st_blocks counts units of 512 bytes whatever st_blksize says, rounded up: 1000 bytes
        // give (1000 + 511) / 512 = 2, an empty file 0.
        st.st_blocks = static_cast<blkcnt_t>((node.data.size() + 511) / 512);
        // One count of nanoseconds is split in two: 1500000000 becomes 1 s and 500000000 ns. It is
        // the only time a node keeps, so it serves for the change and access times too.
        st.st_mtim.tv_sec = node.modifiedNs / 1000000000;
        st.st_mtim.tv_nsec = node.modifiedNs % 1000000000;
        st.st_ctim = st.st_mtim;
        st.st_atim = st.st_mtim;
        return st;
    }

    // Nothing is cached by the kernel: every lookup and attribute comes from here.
    static fuse_entry_param entryOf(Inode inode, const Node& node) {
        // The generation stays 0. libfuse wants the pair of inode and generation to be unique, and
        // inode numbers are not reused.
        fuse_entry_param entry{};
        entry.ino = inode;
        entry.attr = attributesOf(inode, node);
        entry.attr_timeout = 0;
        entry.entry_timeout = 0;
        return entry;
    }

    // Null for an unknown number. No handler erases a node, so a file that was unlinked or
    // replaced is still found here by a process that holds it open.
    static Node* find(CrashFileSystem& fs, Inode inode) {
        const auto found = fs.tree_.nodes.find(inode);
        return found == fs.tree_.nodes.end() ? nullptr : &found->second;
    }

    // For labels only: the last name under which the inode was seen, without its directory. It
    // outlives an unlink, so later writes through an open descriptor still carry the old name.
    static std::string nameOf(CrashFileSystem& fs, Inode inode) {
        const auto found = fs.namesSeen_.find(inode);
        return found == fs.namesSeen_.end() ? "inode " + std::to_string(inode) : found->second;
    }

    // Writes the operation down and tells the test; the caller answers the request afterwards.
    static void note(fuse_req_t request, Operation operation) {
        CrashFileSystem& fs = self(request);
        fs.log_.push_back(std::move(operation));
        // The callback runs in the session thread, before the request is answered. It must not
        // touch files below the mount point: the answer it would wait for can come only from this
        // same thread.
        if (fs.onOperation)
            fs.onOperation(fs.log_.back(), fuse_req_ctx(request)->pid);
    }

    // For requests that this file system does not carry out. They are logged although nothing
    // changes, so the test can see that the program tried one; ordinary errors such as ENOENT are
    // answered without an entry in the log.
    static void refuse(fuse_req_t request, const std::string& what, int error) {
        Operation operation;
        operation.kind = Operation::Kind::refused;
        operation.what = what;
        operation.label = "refused: " + what;
        note(request, std::move(operation));
        fuse_reply_err(request, error);
    }

    // Shared by write and copyFileRange; the caller still has to answer the request. bytes must
    // not point into node.data, because the resize may move that storage.
    static void applyWrite(CrashFileSystem& fs, fuse_req_t request, Inode inode, Node& node,
                           const char* bytes, std::size_t size, std::uint64_t offset) {
        // A write past the end fills the gap with zeros: 10 bytes at offset 150 of a 100-byte file
        // make it 160 bytes long, with zeros from 100 to 149.
        if (node.data.size() < offset + size)
            node.data.resize(offset + size);
        std::copy(bytes, bytes + size, node.data.begin() + static_cast<std::ptrdiff_t>(offset));
        node.modifiedNs = nowNs();
        Operation operation;
        operation.kind = Operation::Kind::write;
        operation.inode = inode;
        operation.offset = offset;
        // The log keeps its own copy, so later writes to the node do not alter what this entry
        // says.
        operation.bytes.assign(bytes, bytes + size);
        operation.label = "write " + std::to_string(size) + " bytes at " + std::to_string(offset) +
                          " to " + nameOf(fs, inode);
        note(request, std::move(operation));
    }

    // Works in both directions: a smaller size cuts the data, a larger one extends it with zeros.
    static void applyTruncate(CrashFileSystem& fs, fuse_req_t request, Inode inode, Node& node,
                              std::uint64_t size) {
        node.data.resize(size);
        node.modifiedNs = nowNs();
        Operation operation;
        operation.kind = Operation::Kind::truncate;
        operation.inode = inode;
        // For a truncate this field holds the new size, not a position.
        operation.offset = size;
        operation.label = "truncate " + nameOf(fs, inode) + " to " + std::to_string(size);
        note(request, std::move(operation));
    }

    // The directory parent names, or null once the request has been answered with ENOTDIR.
    static Node* directoryOrReply(CrashFileSystem& fs, fuse_req_t request, fuse_ino_t parent) {
        Node* directory = find(fs, parent);
        // An inode that is unknown altogether gets the same ENOTDIR as one that is a file.
        if (directory == nullptr || !directory->directory) {
            fuse_reply_err(request, ENOTDIR);
            return nullptr;
        }
        return directory;
    }

    // The entry name in parent, or none once the request has been answered (ENOTDIR, ENOENT).
    static std::optional<Inode> entryOrReply(CrashFileSystem& fs, fuse_req_t request,
                                             fuse_ino_t parent, const char* name) {
        Node* directory = directoryOrReply(fs, request, parent);
        if (directory == nullptr)
            return std::nullopt;
        const auto found = directory->entries.find(name);
        if (found == directory->entries.end()) {
            fuse_reply_err(request, ENOENT);
            return std::nullopt;
        }
        return found->second;
    }

    static void lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
        CrashFileSystem& fs = self(request);
        const std::optional<Inode> found = entryOrReply(fs, request, parent, name);
        if (!found)
            return;
        // Labels follow the name used last, so it is refreshed at each successful lookup.
        fs.namesSeen_[*found] = name;
        const fuse_entry_param entry = entryOf(*found, fs.tree_.nodes.at(*found));
        fuse_reply_entry(request, &entry);
    }

    // The kernel reports that it has dropped its references. They are not counted here, since
    // nodes live as long as the tree. The kernel expects no answer to this request, but
    // fuse_reply_none must be called to free it.
    static void forget(fuse_req_t request, fuse_ino_t, uint64_t) { fuse_reply_none(request); }

    static void getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
        CrashFileSystem& fs = self(request);
        Node* node = find(fs, inode);
        if (node == nullptr) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        const struct stat st = attributesOf(inode, *node);
        // The timeout of 0 makes the kernel ask again at the next stat instead of using these
        // values.
        fuse_reply_attr(request, &st, 0);
    }

    // One request may ask for several changes, named by the bits of toSet. A new size is logged as
    // a truncate and the others together as one attributes operation, so a request with both
    // leaves two entries, the truncate first.
    static void setattr(fuse_req_t request, fuse_ino_t inode, struct stat* attributes, int toSet,
                        fuse_file_info*) {
        CrashFileSystem& fs = self(request);
        Node* node = find(fs, inode);
        if (node == nullptr) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        if ((toSet & FUSE_SET_ATTR_SIZE) != 0) {
            if (node->directory) {
                fuse_reply_err(request, EISDIR);
                return;
            }
            applyTruncate(fs, request, inode, *node,
                          static_cast<std::uint64_t>(attributes->st_size));
        }
        const int other = FUSE_SET_ATTR_MODE | FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID |
                          FUSE_SET_ATTR_MTIME | FUSE_SET_ATTR_MTIME_NOW;
        if ((toSet & other) != 0) {
            // The file type is left out of the stored mode; attributesOf adds it from the
            // directory flag.
            if ((toSet & FUSE_SET_ATTR_MODE) != 0)
                node->mode = attributes->st_mode & 07777;
            if ((toSet & FUSE_SET_ATTR_UID) != 0)
                node->uid = attributes->st_uid;
            if ((toSet & FUSE_SET_ATTR_GID) != 0)
                node->gid = attributes->st_gid;
            // Tested before FUSE_SET_ATTR_MTIME because both bits can be set at once, and the time
            // in attributes is then not the one wanted.
            if ((toSet & FUSE_SET_ATTR_MTIME_NOW) != 0) {
                node->modifiedNs = nowNs();
            } else if ((toSet & FUSE_SET_ATTR_MTIME) != 0) {
                // 5 s and 250 ns become 5000000250. The cast comes before the multiplication so
                // that the product is formed in 64 bits.
                node->modifiedNs =
                    static_cast<std::int64_t>(attributes->st_mtim.tv_sec) * 1000000000 +
                    attributes->st_mtim.tv_nsec;
            }
            Operation operation;
            operation.kind = Operation::Kind::attributes;
            operation.inode = inode;
            operation.label = "attributes of " + nameOf(fs, inode);
            note(request, std::move(operation));
        }
        const struct stat st = attributesOf(inode, *node);
        fuse_reply_attr(request, &st, 0);
    }

    // No handle is stored in info: read and write find the node by its inode number each time.
    static void open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
        CrashFileSystem& fs = self(request);
        Node* node = find(fs, inode);
        if (node == nullptr) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        if (node->directory) {
            fuse_reply_err(request, EISDIR);
            return;
        }
        // The kernel can pass O_TRUNC along with the open instead of sending a setattr first. An
        // empty file is left alone, so that the log gets no truncate that changes nothing.
        if ((info->flags & O_TRUNC) != 0 && !node->data.empty())
            applyTruncate(fs, request, inode, *node, 0);
        fuse_reply_open(request, info);
    }

    static void create(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t mode,
                       fuse_file_info* info) {
        CrashFileSystem& fs = self(request);
        Node* directory = directoryOrReply(fs, request, parent);
        if (directory == nullptr)
            return;
        if (directory->entries.count(name) != 0) {
            fuse_reply_err(request, EEXIST);
            return;
        }
        Node node;
        node.mode = mode & 07777;
        // The new file belongs to the process that made the call, not to the test program that
        // serves the request.
        node.uid = fuse_req_ctx(request)->uid;
        node.gid = fuse_req_ctx(request)->gid;
        node.modifiedNs = nowNs();
        const Inode inode = fs.tree_.nextInode++;
        fs.tree_.nodes.emplace(inode, node);
        // directory was fetched before the emplace above, so nodes must be a container whose
        // elements stay in place when it grows, as those of a std::map do.
        directory->entries[name] = inode;
        fs.namesSeen_[inode] = name;
        Operation operation;
        operation.kind = Operation::Kind::create;
        operation.inode = inode;
        operation.directory = parent;
        operation.name = name;
        operation.label = std::string("create ") + name;
        note(request, std::move(operation));
        const fuse_entry_param entry = entryOf(inode, fs.tree_.nodes.at(inode));
        fuse_reply_create(request, &entry, info);
    }

    static void read(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                     fuse_file_info*) {
        CrashFileSystem& fs = self(request);
        Node* node = find(fs, inode);
        if (node == nullptr) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        // Clamped to the data: 4096 bytes asked for at 900 of a 1000-byte file give start 900 and
        // count 100. At or past the end count is 0, which the reader sees as the end of the file.
        const auto start =
            std::min<std::size_t>(static_cast<std::size_t>(offset), node->data.size());
        const auto count = std::min(size, node->data.size() - start);
        fuse_reply_buf(request, reinterpret_cast<const char*>(node->data.data()) + start, count);
    }

    static void write(fuse_req_t request, fuse_ino_t inode, const char* bytes, size_t size,
                      off_t offset, fuse_file_info*) {
        CrashFileSystem& fs = self(request);
        Node* node = find(fs, inode);
        if (node == nullptr) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        // The whole request is taken at once, so the full size can be answered.
        applyWrite(fs, request, inode, *node, bytes, size, static_cast<std::uint64_t>(offset));
        fuse_reply_write(request, size);
    }

    // The copy is logged as a plain write to the target, with the bytes themselves, so the log
    // needs no kind of its own for it. The range is clamped to the source as in read; if nothing
    // is left to copy, 0 is answered and nothing is logged.
    static void copyFileRange(fuse_req_t request, fuse_ino_t from, off_t fromOffset,
                              fuse_file_info*, fuse_ino_t to, off_t toOffset, fuse_file_info*,
                              size_t length, int) {
        CrashFileSystem& fs = self(request);
        Node* source = find(fs, from);
        Node* target = find(fs, to);
        if (source == nullptr || target == nullptr) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        const auto start =
            std::min<std::size_t>(static_cast<std::size_t>(fromOffset), source->data.size());
        const std::size_t count = std::min(length, source->data.size() - start);
        if (count > 0) {
            // A copy of the bytes first: the source may be the target.
            const Bytes bytes(source->data.begin() + static_cast<std::ptrdiff_t>(start),
                              source->data.begin() + static_cast<std::ptrdiff_t>(start + count));
            applyWrite(fs, request, to, *target, reinterpret_cast<const char*>(bytes.data()), count,
                       static_cast<std::uint64_t>(toOffset));
        }
        fuse_reply_write(request, count);
    }

    // Sent when a descriptor is closed, which is no request to make data durable, so it is not
    // logged. fuse_reply_err with 0 is how success without a result is answered.
    static void flush(fuse_req_t request, fuse_ino_t, fuse_file_info*) {
        fuse_reply_err(request, 0);
    }

    // The last close of an open file; open stored nothing that would have to be freed.
    static void release(fuse_req_t request, fuse_ino_t, fuse_file_info*) {
        fuse_reply_err(request, 0);
    }

    // There is nothing to write out, as the tree already holds the data. What counts is the log
    // entry, which places the flush among the writes. dataOnly is kept because fdatasync promises
    // less than fsync about the file's metadata.
    static void fsync(fuse_req_t request, fuse_ino_t inode, int dataOnly, fuse_file_info*) {
        CrashFileSystem& fs = self(request);
        Operation operation;
        operation.kind = Operation::Kind::flushFile;
        operation.inode = inode;
        operation.dataOnly = dataOnly != 0;
        operation.label = std::string(dataOnly != 0 ? "fdatasync " : "fsync ") + nameOf(fs, inode);
        note(request, std::move(operation));
        fuse_reply_err(request, 0);
    }

    static void opendir(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info) {
        CrashFileSystem& fs = self(request);
        Node* node = find(fs, inode);
        if (node == nullptr || !node->directory) {
            fuse_reply_err(request, ENOTDIR);
            return;
        }
        fuse_reply_open(request, info);
    }

    // The list is built anew for each request, and offset is an index into it. If entries 0 to 2
    // fit the buffer, the last of them carries offset 3, and the kernel sends 3 back to go on from
    // there. An index past the last entry gives an empty buffer, which ends the listing.
    static void readdir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                        fuse_file_info*) {
        CrashFileSystem& fs = self(request);
        Node* node = find(fs, inode);
        if (node == nullptr || !node->directory) {
            fuse_reply_err(request, ENOTDIR);
            return;
        }
        std::vector<std::pair<std::string, Inode>> entries = {{".", inode}, {"..", rootInode}};
        for (const auto& [name, child] : node->entries) entries.emplace_back(name, child);
        std::vector<char> buffer(size);
        std::size_t used = 0;
        for (auto i = static_cast<std::size_t>(offset); i < entries.size(); ++i) {
            // fuse_add_direntry uses only the inode number and the type bits of this structure.
            struct stat st {};
            st.st_ino = entries[i].second;
            st.st_mode = fs.tree_.nodes.at(entries[i].second).directory ? S_IFDIR : S_IFREG;
            const std::size_t needed =
                fuse_add_direntry(request, buffer.data() + used, size - used,
                                  entries[i].first.c_str(), &st, static_cast<off_t>(i + 1));
            // An entry that does not fit is not written, though its size is still returned; it
            // comes first in the next request.
            if (needed > size - used)
                break;
            used += needed;
        }
        fuse_reply_buf(request, buffer.data(), used);
    }

    static void releasedir(fuse_req_t request, fuse_ino_t, fuse_file_info*) {
        fuse_reply_err(request, 0);
    }

    // Of a kind separate from fsync's, since flushing a file does not promise that its name in the
    // directory is durable as well.
    static void fsyncdir(fuse_req_t request, fuse_ino_t inode, int, fuse_file_info*) {
        CrashFileSystem& fs = self(request);
        Operation operation;
        operation.kind = Operation::Kind::flushDirectory;
        operation.inode = inode;
        // The root has no entry in namesSeen_, so it is named here.
        operation.label =
            "fsync directory " + (inode == rootInode ? std::string("/") : nameOf(fs, inode));
        note(request, std::move(operation));
        fuse_reply_err(request, 0);
    }

    // Everything that can fail is checked before the first change, so a rename that is not carried
    // out leaves the tree as it was.
    static void rename(fuse_req_t request, fuse_ino_t parent, const char* name,
                       fuse_ino_t newParent, const char* newName, unsigned int flags) {
        CrashFileSystem& fs = self(request);
        // An exchange would move two files, while an Operation describes the move of one. EINVAL
        // is the usual answer for a flag that a file system does not support.
        if ((flags & RENAME_EXCHANGE) != 0) {
            refuse(request, "rename with RENAME_EXCHANGE", EINVAL);
            return;
        }
        Node* from = find(fs, parent);
        Node* to = find(fs, newParent);
        if (from == nullptr || to == nullptr || !from->directory || !to->directory) {
            fuse_reply_err(request, ENOTDIR);
            return;
        }
        const auto source = from->entries.find(name);
        if (source == from->entries.end()) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        const Inode moved = source->second;
        if (fs.tree_.nodes.at(moved).directory) {
            refuse(request, std::string("rename of the directory ") + name, EPERM);
            return;
        }
        const auto existing = to->entries.find(newName);
        if (existing != to->entries.end()) {
            if ((flags & RENAME_NOREPLACE) != 0) {
                fuse_reply_err(request, EEXIST);
                return;
            }
            // Both names lead to the same file. POSIX has rename succeed and do nothing then;
            // going on would take a link from a file that loses no name.
            if (existing->second == moved) {
                fuse_reply_err(request, 0);
                return;
            }
            Node& replaced = fs.tree_.nodes.at(existing->second);
            if (replaced.directory) {
                fuse_reply_err(request, EISDIR);
                return;
            }
            // Only the link count drops. The replaced node keeps its data for a process that still
            // has it open.
            --replaced.links;
        }
        from->entries.erase(source);
        to->entries[newName] = moved;
        fs.namesSeen_[moved] = newName;
        Operation operation;
        operation.kind = Operation::Kind::rename;
        operation.inode = moved;
        operation.directory = parent;
        operation.name = name;
        operation.toDirectory = newParent;
        operation.toName = newName;
        operation.label = std::string("rename ") + name + " to " + newName;
        // Noted once both directories are up to date, so the callback sees the rename as a single
        // step, with the old name gone and the new one in place.
        note(request, std::move(operation));
        fuse_reply_err(request, 0);
    }

    // Removes the name and one link but not the node, so open descriptors go on working while
    // Tree::files no longer lists the file.
    static void unlink(fuse_req_t request, fuse_ino_t parent, const char* name) {
        CrashFileSystem& fs = self(request);
        const std::optional<Inode> found = entryOrReply(fs, request, parent, name);
        if (!found)
            return;
        const Inode inode = *found;
        if (fs.tree_.nodes.at(inode).directory) {
            fuse_reply_err(request, EISDIR);
            return;
        }
        --fs.tree_.nodes.at(inode).links;
        // The parent cannot be null here: entryOrReply has just found the name in it.
        find(fs, parent)->entries.erase(name);
        Operation operation;
        operation.kind = Operation::Kind::unlink;
        operation.inode = inode;
        operation.directory = parent;
        operation.name = name;
        operation.label = std::string("unlink ") + name;
        note(request, std::move(operation));
        fuse_reply_err(request, 0);
    }

    // This and the four handlers below refuse to make or remove anything, so the directories stay
    // those that the start tree had.
    static void mkdir(fuse_req_t request, fuse_ino_t, const char* name, mode_t) {
        refuse(request, std::string("mkdir ") + name, EPERM);
    }
    static void rmdir(fuse_req_t request, fuse_ino_t, const char* name) {
        refuse(request, std::string("rmdir ") + name, EPERM);
    }
    static void symlink(fuse_req_t request, const char*, fuse_ino_t, const char* name) {
        refuse(request, std::string("symlink ") + name, EPERM);
    }
    static void link(fuse_req_t request, fuse_ino_t, fuse_ino_t, const char* name) {
        refuse(request, std::string("link ") + name, EPERM);
    }
    static void mknod(fuse_req_t request, fuse_ino_t, const char* name, mode_t, dev_t) {
        refuse(request, std::string("mknod ") + name, EPERM);
    }
    // EOPNOTSUPP is what a file system without preallocation answers, and a program may go on
    // without it. With a handler set, each attempt that arrives is logged.
    static void fallocate(fuse_req_t request, fuse_ino_t inode, int, off_t, off_t,
                          fuse_file_info*) {
        refuse(request, "fallocate " + nameOf(self(request), inode), EOPNOTSUPP);
    }

    // libfuse calls this while the connection is being set up, before the other handlers. With the
    // writeback cache on, writes could arrive merged and late, and their order in the log would no
    // longer be that of the program's calls.
    static void init(void*, fuse_conn_info* connection) {
        // Writes reach the file system as they are made, not from the page cache later.
        connection->want &= ~static_cast<unsigned>(FUSE_CAP_WRITEBACK_CACHE);
    }

    // A handler is called only if it is entered here; libfuse answers requests for the null
    // members itself, with no entry in the log.
    static fuse_lowlevel_ops operations() {
        fuse_lowlevel_ops ops{};
        ops.init = init;
        ops.lookup = lookup;
        ops.forget = forget;
        ops.getattr = getattr;
        ops.setattr = setattr;
        ops.mknod = mknod;
        ops.mkdir = mkdir;
        ops.unlink = unlink;
        ops.rmdir = rmdir;
        ops.symlink = symlink;
        ops.rename = rename;
        ops.link = link;
        ops.open = open;
        ops.read = read;
        ops.write = write;
        ops.flush = flush;
        ops.release = release;
        ops.fsync = fsync;
        ops.opendir = opendir;
        ops.readdir = readdir;
        ops.releasedir = releasedir;
        ops.fsyncdir = fsyncdir;
        ops.create = create;
        ops.fallocate = fallocate;
        ops.copy_file_range = copyFileRange;
        return ops;
    }
};

// start_ keeps the tree as it was before the mount, while the handlers change tree_. Members are
// initialised in the order of their declaration, so the class must declare start_ before tree_, or
// start_ would copy a tree already moved from.
CrashFileSystem::CrashFileSystem(Tree start)
    : start_(start), tree_(std::move(start)), session_(std::make_unique<Session>()) {
    // Gives the files of the start tree their names for labels before any lookup has been made.
    const std::function<void(Inode, const std::string&)> remember = [&](Inode directory,
                                                                        const std::string&) {
        for (const auto& [name, inode] : tree_.nodes.at(directory).entries) {
            namesSeen_[inode] = name;
            if (tree_.nodes.at(inode).directory)
                remember(inode, name);
        }
    };
    remember(rootInode, "");
}

// The session thread uses the members of this object, so it must have ended before they are
// destroyed.
CrashFileSystem::~CrashFileSystem() {
    unmount();
}

// Returns an empty string on success and the reason otherwise. After a failure session is null
// again, so unmount does nothing.
std::string CrashFileSystem::mount(const std::filesystem::path& where) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    {
        const std::lock_guard<std::mutex> hold(fuseMessagesLock);
        fuseMessages.clear();
    }
    // Set before the session is made, so that messages from parsing the arguments and from
    // mounting are both kept; by default libfuse writes them to stderr.
    fuse_set_log_func(keepFuseMessage);
    char program[] = "brellix-crash-fs";
    char* arguments[] = {program};
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    // A local table is enough, as fuse_session_new copies it. The this pointer passed with it is
    // what self gets back from each request.
    const fuse_lowlevel_ops ops = Impl::operations();
    session_->session = fuse_session_new(&args, &ops, sizeof ops, this);
    fuse_opt_free_args(&args);  // what parsing them allocated
    if (session_->session == nullptr)
        return "fuse_session_new failed: " + fuseMessages;
    if (fuse_session_mount(session_->session, where.c_str()) != 0) {
        fuse_session_destroy(session_->session);
        session_->session = nullptr;
        const std::lock_guard<std::mutex> hold(fuseMessagesLock);
        return "cannot mount a FUSE file system at " + where.string() + ": " +
               (fuseMessages.empty() ? std::string("no reason given") : fuseMessages);
    }
    session_->mounted = true;
    // mount returns without waiting for the loop; requests made before it runs wait in the kernel.
    session_->thread = std::thread([session = session_->session] { fuse_session_loop(session); });
    return "";
}

// May be called again after it has finished, as the destructor does, and then returns at once. It
// must not be called from onOperation, because the session thread would then try to join itself.
void CrashFileSystem::unmount() {
    if (!session_ || session_->session == nullptr)
        return;
    // The unmount ends the connection, which ends the loop.
    fuse_session_exit(session_->session);
    // The exit above only sets a flag, which a loop blocked in reading the next request does not
    // see; the unmount makes that read return.
    if (session_->mounted)
        fuse_session_unmount(session_->session);
    session_->mounted = false;
    // The loop still uses the session until it returns, so the join has to come before the
    // destroy.
    if (session_->thread.joinable())
        session_->thread.join();
    fuse_session_destroy(session_->session);
    session_->session = nullptr;
}

}  // namespace crash
