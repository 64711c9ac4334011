#include "tolvar/endpoints/local_environment.h"

#include "core/app_folder.h"
#include "core/layout_check.h"
#include "core/log.h"
#include "tolvar/documents/xml_document.h"

namespace VxTolvar {

namespace {

const char kOperation[] = "VxTolvar::LocalEnvironment::LoadConfig";
const char kRelativePath[] = "\\config\\local_config\\local_environment.xml";

// The file's path in the ANSI code page. Empty when the application folder is unknown (or has
// no ANSI form): the relative rest alone would name a file at the root of the current drive,
// which is not the installation's and which any user may be able to create.
std::string ConfigPath() {
    const std::string folder = VxTolvar::AppFolderAnsi();
    return folder.empty() ? std::string() : folder + kRelativePath;
}

std::string ChildText(const VxXmlElement& config, const char* name) {
    if (config.IsElementNull()) return std::string();
    VxXmlElement child = config.FirstNode(name);
    return child.IsElementNull() ? std::string() : child.GetText();
}

}  // namespace

LocalEnvironment& LocalEnvironment::GetInstance() {
    static LocalEnvironment instance;
    return instance;
}

LocalEnvironment::LocalEnvironment() { LoadConfig(); }

LocalEnvironment::LocalEnvironment(const LocalEnvironment& other) = default;

LocalEnvironment& LocalEnvironment::operator=(const LocalEnvironment& other) {
    if (this != &other) {
        m_votaHostUrl = other.m_votaHostUrl;
        m_termsUrl = other.m_termsUrl;
        m_privacyUrl = other.m_privacyUrl;
        m_faqUrl = other.m_faqUrl;
        m_cardsUrl = other.m_cardsUrl;
        m_selfInfoListUrl = other.m_selfInfoListUrl;
    }
    return *this;
}

LocalEnvironment::~LocalEnvironment() = default;

void LocalEnvironment::LoadConfig() {
    GuardedVoid(kOperation, [this] {
        VxXMLDocument document;
        const int code = document.LoadFile(ConfigPath());
        if (code != 0) {
            LogError(kOperation, "failed to load local_environment.xml, error=", code);
            return;
        }
        const VxXmlElement config = document.FirstNode("Config");
        // Read into new strings first, so that a failure part-way changes nothing.
        std::string vota = ChildText(config, "VotaHostUrl");
        std::string terms = ChildText(config, "TERMS");
        std::string privacy = ChildText(config, "PRIVACY");
        std::string faq = ChildText(config, "Faq");
        std::string cards = ChildText(config, "Cards");
        std::string selfInfo = ChildText(config, "SelfInfoList");
        m_votaHostUrl.swap(vota);
        m_termsUrl.swap(terms);
        m_privacyUrl.swap(privacy);
        m_faqUrl.swap(faq);
        m_cardsUrl.swap(cards);
        m_selfInfoListUrl.swap(selfInfo);
    });
}

std::string LocalEnvironment::GetVotaHostUrl() { return m_votaHostUrl; }
std::string LocalEnvironment::GetTermsUrl() { return m_termsUrl; }
std::string LocalEnvironment::GetPrivacyUrl() { return m_privacyUrl; }
std::string LocalEnvironment::GetFaqUrl() { return m_faqUrl; }
std::string LocalEnvironment::GetCardsUrl() { return m_cardsUrl; }
std::string LocalEnvironment::GetSelfInfoListUrl() { return m_selfInfoListUrl; }

}  // namespace VxTolvar

// ---- the binary layout callers were built against (x64) ----

namespace VxTolvar {

struct LocalEnvironmentLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(LocalEnvironment, m_votaHostUrl, std::string, 0);
    TOLVAR_FIELD(LocalEnvironment, m_termsUrl, std::string, 32);
    TOLVAR_FIELD(LocalEnvironment, m_privacyUrl, std::string, 64);
    TOLVAR_FIELD(LocalEnvironment, m_faqUrl, std::string, 96);
    TOLVAR_FIELD(LocalEnvironment, m_cardsUrl, std::string, 128);
    TOLVAR_FIELD(LocalEnvironment, m_selfInfoListUrl, std::string, 160);
    TOLVAR_SIZE(LocalEnvironment, 192);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
