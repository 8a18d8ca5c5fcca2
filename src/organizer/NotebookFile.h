// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTextDocument;

// The notebook's document and the file it belongs to: an empty name for a document never
// saved. Files are RTF; a whole file is written through a temporary file and a rename.
class NotebookFile {
public:
    explicit NotebookFile(QTextDocument* document);

    const QString& fileName() const { return m_fileName; }
    bool isModified() const;

    // At start: the remembered file when it exists, else an empty unnamed document.
    void startWith(const QString& remembered);
    // An empty unnamed document; unsaved changes are dropped.
    void clear();
    // Each leaves the document and its name as they were when it fails.
    bool load(const QString& path, QString* error);
    bool saveTo(const QString& path, QString* error);
    // Whether saving can write the current file without asking for a name.
    bool hasFile() const;

private:
    QTextDocument* m_document;
    QString m_fileName;
};
