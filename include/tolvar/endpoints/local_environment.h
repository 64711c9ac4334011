// The service URLs of the installation, read from
// <application folder>\config\local_config\local_environment.xml:
//
//   <Config>
//     <VotaHostUrl>...</VotaHostUrl> <TERMS>...</TERMS> <PRIVACY>...</PRIVACY>
//     <Faq>...</Faq> <Cards>...</Cards> <SelfInfoList>...</SelfInfoList>
//   </Config>
//
// Only the first top-level Config element and the first child of each (case-sensitive) name
// count; values are the elements' texts as they stand. The library only stores the addresses.
#pragma once

#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API LocalEnvironment {
public:
    // The process's instance, loaded on first use.
    static LocalEnvironment& GetInstance();

    // Loads the file (see LoadConfig).
    LocalEnvironment();
    LocalEnvironment(const LocalEnvironment& other);
    LocalEnvironment& operator=(const LocalEnvironment& other);
    ~LocalEnvironment();

    // Reads the file. A file that cannot be loaded logs
    // "failed to load local_environment.xml, error=<code>" (3 for a missing file, 16 when the
    // application folder is unknown) and keeps every value as it was; a loaded file sets all
    // six, "" for what it lacks. Not to be run beside the getters of the same object.
    void LoadConfig();

    std::string GetVotaHostUrl();
    std::string GetTermsUrl();
    std::string GetPrivacyUrl();
    std::string GetFaqUrl();
    std::string GetCardsUrl();
    std::string GetSelfInfoListUrl();

private:
    friend struct LocalEnvironmentLayout;  // compile-time check of the field layout
    std::string m_votaHostUrl;
    std::string m_termsUrl;
    std::string m_privacyUrl;
    std::string m_faqUrl;
    std::string m_cardsUrl;
    std::string m_selfInfoListUrl;
};

}  // namespace VxTolvar
