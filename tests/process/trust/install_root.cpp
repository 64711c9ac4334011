// install_test_root <certificate.der>
// Adds one DER certificate to the LocalMachine "Root" store (replacing an equal one), so that
// files signed by the test PKI chain to a trusted root. Meant for the tests' private Wine prefix
// only. Exit code 0 when the certificate is in the store, 1 otherwise.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

#include "core/win_handles.h"

namespace {

bool ReadWholeFile(const wchar_t* path, std::vector<BYTE>& bytes) {
    VxTolvar::win::UniqueFile file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && size.QuadPart < (1 << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
             read == bytes.size();
    }
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: install_test_root <certificate.der>\n");
        return 2;
    }
    std::vector<BYTE> der;
    if (!ReadWholeFile(argv[1], der)) {
        std::fprintf(stderr, "install_test_root: cannot read the certificate (error %lu)\n", GetLastError());
        return 1;
    }
    VxTolvar::win::UniqueCertStore store(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
    if (!store) {
        std::fprintf(stderr, "install_test_root: cannot open the Root store (error %lu)\n", GetLastError());
        return 1;
    }
    BOOL added = CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                  der.data(), static_cast<DWORD>(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    DWORD error = added ? 0 : GetLastError();
    store.reset();
    if (!added) {
        std::fprintf(stderr, "install_test_root: the certificate was not added (error 0x%lx)\n", error);
        return 1;
    }
    std::printf("install_test_root: added to LocalMachine\\Root\n");
    return 0;
}
