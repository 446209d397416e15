// Files the service hands out as they are: the help pages and the installers of the downloads
// folder.
//
// Threads: any thread.
#pragma once

#include <httplib.h>

#include <string>

// The help pages: "/help" is index.html of the help folder, "/help/audio" (how to reach us)
// is audio.html.
class HelpPages {
  public:
    explicit HelpPages(std::string folder);
    // Fills `response` with the page for `name` ("" or "audio"); false when there is none.
    bool Serve(const std::string& name, httplib::Response& response) const;

  private:
    std::string folder_;
};

// The installers: GET (and HEAD) /downloads/NAME streams the file NAME of the folder.
class Downloads {
  public:
    explicit Downloads(std::string folder);
    // False when NAME is not a plain name (IsDownloadName) or no such file exists.
    bool Serve(const std::string& name, httplib::Response& response) const;

  private:
    std::string folder_;
};
