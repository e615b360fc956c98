/*
 * Works out where the control sockets live, checks that the folder is fit for use, and lists the
 * sockets in it. Callers must look at `problem` before `exists`: a folder that fails the check is
 * still reported as existing.
 */
#include "host/linux/control_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A relative XDG_RUNTIME_DIR is ignored, since it would name a different folder from each working
// directory.
std::string folder_path() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/sonikeys";
    return "/tmp/sonikeys-" + std::to_string(geteuid());
}

std::string check_folder(const std::string &path, const struct stat &info) {
    if (!S_ISDIR(info.st_mode))
        return path + " is not a folder";
    if (info.st_uid != geteuid())
        return path + " belongs to another user";
    // Any permission bit for group or others refuses the folder: 0750 leaves 050 under the mask
    // and is reported as mode 750.
    if ((info.st_mode & 077) != 0)
        return path + " may be entered by other users (mode " +
               std::to_string((info.st_mode >> 6) & 7) + std::to_string((info.st_mode >> 3) & 7) +
               std::to_string(info.st_mode & 7) + ", wanted 700)";
    return {};
}

} // namespace

ControlFolder find_control_folder(bool create) {
    ControlFolder folder;
    folder.path = folder_path();
    struct stat info {};
    // lstat() does not follow a symbolic link, so a link at this path fails the folder check
    // wherever it points.
    if (lstat(folder.path.c_str(), &info) != 0) {
        if (errno != ENOENT || !create)
            return folder;
        // EEXIST means another process made the folder meanwhile; it is then examined like one
        // found at the start.
        if (mkdir(folder.path.c_str(), 0700) != 0 && errno != EEXIST) {
            folder.problem = folder.path + " cannot be made: " + std::strerror(errno);
            return folder;
        }
        if (lstat(folder.path.c_str(), &info) != 0)
            return folder;
    }
    folder.exists = true;
    folder.problem = check_folder(folder.path, info);
    return folder;
}

std::vector<std::string> board_socket_paths(const std::string &folder) {
    std::vector<std::string> paths;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return paths;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0)
            paths.push_back(folder + "/" + name);
    }
    closedir(dir);
    return paths;
}

} // namespace host
