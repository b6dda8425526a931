#pragma once

#include <QString>

namespace Tools {

// Tindro serves every file of its working folder to anyone on the network, and accepts
// uploads there. So it gets a folder of its own, readable by us only, that holds the image
// copy and nothing else: never the program folder with kvx.ini (the FTP password) and
// kvxscript.ini (scripts the box runs as root).
class ImageStage
{
public:
    // `folder`: Tindro's working folder, e.g. AppDir + "tftp/".
    explicit ImageStage(const QString &folder);

    static constexpr char imageName[] = "kvimage.bin";

    QString folder() const { return m_folder; }
    QString imagePath() const;

    // Makes the folder (mode 0700; a link or a file in its place is refused) and removes
    // everything in it but the image. False with a reason when that fails.
    bool prepare(QString *error);
    // Copies a non-empty regular file (not a device, not the copy itself) to the image name:
    // written under a temporary name, compared by size, then renamed over the old copy. On
    // failure the old copy stays as it was.
    bool copyImage(const QString &source, QString *error);

private:
    QString m_folder;
};

} // namespace Tools
