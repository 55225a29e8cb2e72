/*
 * Loads the settings into memory when a SettingsFile is constructed; Commit serialises the whole
 * store into a buffer and swaps that in for the file on disk. Edits not committed are dropped on
 * destruction. SetUpSettingsStore has to run before the first SettingsFile, because loading and
 * saving both derive the path from the layout it sets.
 */
#include "settings/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

namespace
{
const char* const kApplicationName = "Tarvex Controls";
const char* const kGroup = "/5871";

// The toolkit's parser asserts on a line with an empty key ("=value"), which a damaged file may
// hold, and then reads on past it as it should; while it parses, its asserts stay off.
class AssertsOff
{
public:
    AssertsOff() : m_previous(wxSetAssertHandler(nullptr)) {}
    ~AssertsOff() { wxSetAssertHandler(m_previous); }
    AssertsOff(const AssertsOff&) = delete;
    AssertsOff& operator=(const AssertsOff&) = delete;

private:
    wxAssertHandler_t m_previous;
};

std::unique_ptr<wxFileConfig> OpenStore()
{
    const AssertsOff quiet;
    return std::make_unique<wxFileConfig>(kApplicationName, wxEmptyString, wxEmptyString,
                                          wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the data: if 4 of 10 bytes go out, the next round starts
        // at the fifth with 6 left.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReplaceFileAtomically(const std::string& path, const char* data, size_t size)
{
    const std::string dir = wxFileName(wxString::FromUTF8(path)).GetPath().utf8_string();
    // Beside the target, since rename cannot cross file systems. mkostemp replaces the X's in
    // place, so temp then holds the real name for rename and unlink.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // close comes first so that the descriptor is released even after a failed write. The rename
    // is reached only once the data is written, synced and closed without error; otherwise the old
    // file stays.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a failure here does not turn the save into a failed
    // one.
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
} // namespace

void SetUpSettingsStore()
{
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
}

wxString SettingsFilePath()
{
    return wxFileConfig::GetLocalFileName(kApplicationName);
}

SettingsFile::SettingsFile() : m_store(OpenStore())
{
    // Commit() writes the file itself; the toolkit's own flush would unlink it first.
    static_cast<wxFileConfig&>(*m_store).DisableAutoSave();
    m_store->SetPath(kGroup);
}

SettingsFile::~SettingsFile() = default;

void SettingsFile::Commit()
{
    wxMemoryOutputStream contents;
    if (!static_cast<wxFileConfig&>(*m_store).Save(contents))
        return;
    const wxString path = SettingsFilePath();
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const auto* buffer = contents.GetOutputStreamBuffer();
    ReplaceFileAtomically(path.utf8_string(), static_cast<const char*>(buffer->GetBufferStart()),
                          contents.GetLength());
}
