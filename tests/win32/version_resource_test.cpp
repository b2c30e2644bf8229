// The version resource of VELTORIX.dll, read back as Windows' own tools read
// it: with GetFileVersionInfoA and VerQueryValueA (version.dll, which this
// test program imports and the DLL does not).
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace {

// VELTORIX.dll beside this program, where the build puts both.
std::string dll_path()
{
    char self[MAX_PATH];
    // The null module stands for the running program, and n is the path's length without its
    // terminator.
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    // The +1 keeps the separator: C:\build\t.exe gives C:\build\VELTORIX.dll. With no separator,
    // npos + 1 wraps to 0 and the bare DLL name is left.
    return path.substr(0, path.find_last_of("\\/") + 1) + "VELTORIX.dll";
}

// Each test gets a fresh copy of the whole resource in `data`, and query() looks values up inside
// that copy.
class VersionResource : public testing::Test {
protected:
    void SetUp() override
    {
        DWORD ignored = 0;
        // A size of 0 is the failure answer. The assertion then ends the set-up and gtest does not
        // run the test body.
        DWORD size = GetFileVersionInfoSizeA(dll_path().c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource in " << dll_path() << " (error "
                            << GetLastError() << ")";
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(dll_path().c_str(), 0, size, data.data()));
    }

    // The value at `key`, or null; its size in `size`.
    const void* query(const char* key, UINT& size)
    {
        void* value = nullptr;
        size = 0;
        if (!VerQueryValueA(data.data(), key, &value, &size))
            return nullptr;
        // The pointer leads into `data`: callers must not free it, and it holds only while the
        // vector is neither resized nor destroyed.
        return value;
    }

    std::vector<unsigned char> data;
};

TEST_F(VersionResource, FixedPartIsVersion5_5_0_0OfADll)
{
    UINT size = 0;
    auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(query("\\", size));
    ASSERT_NE(fixed, nullptr);
    ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor one, so 0x00050005 reads 5.5,
    // and the zero LS half completes 5.5.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00050005u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00050005u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    // Only the flag bits that the mask declares valid are counted.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a release build";
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, TranslationIsFrenchInCodePage1252)
{
    UINT size = 0;
    auto* translation = static_cast<const WORD*>(query("\\VarFileInfo\\Translation", size));
    ASSERT_NE(translation, nullptr);
    // Two WORDs make 4 bytes. This must hold before both elements are read below.
    ASSERT_EQ(size, 4u) << "one language, one code page";
    EXPECT_EQ(translation[0], 0x040Cu);
    EXPECT_EQ(translation[1], 1252u);
}

TEST_F(VersionResource, StringsAreByteExact)
{
    struct Entry {
        const char* name;
        const char* value;
    };
    // The space that ends the first two values is part of what is expected.
    const Entry entries[] = {
        {"Comments", "Dictionnaire HLX WIN 32 (RELEASE) "},
        {"FileDescription", "Dictionnaire HLX WIN 32 (RELEASE) "},
        {"FileVersion", "05.05"},
        {"ProductVersion", "05.05"},
        {"InternalName", "VELTORIX"},
        {"OriginalFilename", "VELTORIX"},
        {"ProductName", "VELTORIX"},
    };
    for (const Entry& entry : entries) {
        // The block's name is the translation pair in hexadecimal: language 040C, then code page
        // 04E4, which is 1252.
        std::string key = std::string("\\StringFileInfo\\040C04E4\\") + entry.name;
        UINT size = 0;
        auto* value = static_cast<const char*>(query(key.c_str(), size));
        ASSERT_NE(value, nullptr) << entry.name << " is missing";
        EXPECT_EQ(std::string(value), entry.value) << entry.name;
    }
    // The implementer's own entries: present, whatever they say.
    for (const char* name : {"CompanyName", "LegalCopyright"}) {
        std::string key = std::string("\\StringFileInfo\\040C04E4\\") + name;
        UINT size = 0;
        auto* value = static_cast<const char*>(query(key.c_str(), size));
        ASSERT_NE(value, nullptr) << name << " is missing";
        EXPECT_GT(std::string(value).size(), 0u) << name;
    }
}

TEST(VersionResourceLanguage, TheResourceItselfIsFrench)
{
    // Loaded as a data file, the DLL is mapped for its resources without its entry point being
    // run.
    HMODULE image = LoadLibraryExA(dll_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    // This is the language the resource is filed under, apart from the Translation value inside
    // it. MAKELANGID gives (1 << 10) | 0x0C, or 0x040C.
    EXPECT_NE(FindResourceExA(image, MAKEINTRESOURCEA(16) /* RT_VERSION */, MAKEINTRESOURCEA(1),
                              MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)),
              nullptr);
    FreeLibrary(image);
}

}  // namespace
