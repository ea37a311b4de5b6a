#include "console/rules/routing_rules_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "console/console_files.h"
#include "console/main_window_host.h"
#include "desktop/help_topics.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

namespace {

std::string RoutingRulesPath(const std::string& installFolder) {
    return ResolvePath(installFolder, "RoutingRules.xml");
}

// A number field takes digits and "+" only, typed or pasted; anything else is dropped.
QLineEdit* NumberField(const QString& name, const QString& caption) {
    auto* field = Named(new QLineEdit, name, caption);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9+]*"), field));
    return field;
}

// " ", then COM1 to COM24 whether or not a port is configured; nothing chosen yet.
QComboBox* PortList(const QString& name, const QString& caption) {
    auto* list = Named(new QComboBox, name, caption);
    list->addItem(" ");
    for (int port = 1; port <= kLastPort; ++port)
        list->addItem(Q(PortKey(port)));
    list->setCurrentIndex(-1);
    return list;
}

}  // namespace

FrmRoutingRules::FrmRoutingRules(MainWindowHost& host, QWidget* parent)
    : QDialog(parent),
      host_(host),
      cboDCom_(PortList("cboDCom", "Default Port")),
      cmdSave_(Named(new QPushButton("&Save"), "cmdSave", "&Save")),
      cmdCancel_(Named(new QPushButton("&Cancel"), "cmdCancel", "&Cancel")),
      cmdRoutingHelp_(Named(new QPushButton("&Help"), "cmdRoutingHelp", "&Help")) {
    setObjectName("frmRoutingRules");
    setWindowTitle("Routing Rules");
    setAccessibleName("Routing Rules");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Number Format"), 0, 1);
    grid->addWidget(new QLabel("Port"), 0, 2);
    for (int rule = 0; rule < kRules; ++rule) {
        const QString n = QString::number(rule + 1);
        const QString caption = "Rule " + n;
        txtNo_[rule] = NumberField("txtNo" + n, caption + " Number Format");
        cboCom_[rule] = PortList("cboCom" + n, caption + " Port");
        grid->addWidget(Caption(caption, txtNo_[rule]), rule + 1, 0);
        grid->addWidget(txtNo_[rule], rule + 1, 1);
        grid->addWidget(cboCom_[rule], rule + 1, 2);
    }
    grid->addWidget(Caption("Default Port", cboDCom_), kRules + 1, 0);
    grid->addWidget(cboDCom_, kRules + 1, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdRoutingHelp_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    cmdSave_->setDefault(true);  // Enter saves, Escape cancels
    // Row by row: number, port; then the default port and the buttons.
    QWidget* previous = nullptr;
    for (int rule = 0; rule < kRules; ++rule) {
        if (previous != nullptr) setTabOrder(previous, txtNo_[rule]);
        setTabOrder(txtNo_[rule], cboCom_[rule]);
        previous = cboCom_[rule];
    }
    setTabOrder(previous, cboDCom_);
    setTabOrder(cboDCom_, cmdSave_);
    setTabOrder(cmdSave_, cmdCancel_);
    setTabOrder(cmdCancel_, cmdRoutingHelp_);

    connect(cmdSave_, &QPushButton::clicked, this, &FrmRoutingRules::SaveClicked);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdRoutingHelp_, &QPushButton::clicked, this,
            [this] { host_.OpenHelp(help_topics::kRoutingRules); });
    PlaceBelowOwner(*this, parent);
}

void FrmRoutingRules::Load() {
    for (QLineEdit* number : txtNo_)
        number->clear();
    for (QComboBox* list : cboCom_)
        list->setCurrentIndex(-1);
    cboDCom_->setCurrentIndex(-1);
    cmdSave_->setEnabled(true);

    const std::string path = RoutingRulesPath(host_.InstallFolder());
    if (!PathExists(path)) {
        Report("frmRoutingRules:Form_Load", "the routing rules file is missing: " + path);
        return;
    }
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) {
        cmdSave_->setEnabled(false);
        Report("frmRoutingRules:Form_Load", document.error());
        return;
    }
    bool whole = true;
    for (const pugi::xml_node child : document->root().children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string name = child.name();
        const std::string text = child.text().get();
        if (name == "DCOM" && !text.empty()) whole &= SelectPort(cboDCom_, text, name);
        for (int rule = 0; rule < kRules; ++rule) {
            const std::string n = std::to_string(rule + 1);
            if (name == "NR" + n) txtNo_[rule]->setText(Q(text));
            if (name == "PR" + n && !text.empty()) whole &= SelectPort(cboCom_[rule], text, name);
        }
    }
    // Saving now would replace a port the lists cannot show with an empty rule.
    cmdSave_->setEnabled(whole);
}

bool FrmRoutingRules::SelectPort(QComboBox* list, const std::string& text,
                                 const std::string& element) {
    const int index = list->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        Report("frmRoutingRules:Form_Load",
               element + " names the port \"" + text + "\", which is not one of COM1 to COM" +
                   std::to_string(kLastPort) + "; the routing rules are not saved from here");
        return false;
    }
    list->setCurrentIndex(index);
    return true;
}

void FrmRoutingRules::SaveClicked() {
    const std::string path = RoutingRulesPath(host_.InstallFolder());
    const bool present = PathExists(path);
    if (present) {
        if (!ValidateRules()) return;
        if (const Status written = WriteRules(path); !written) {
            Report("frmRoutingRules:cmdSave_Click", written.error());
            return;
        }
    } else {
        // The file belongs to the installation and is never made here; the operator is told
        // that nothing was saved.
        Report("frmRoutingRules:cmdSave_Click",
               "the routing rules file is missing, so the rules were not saved: " + path);
    }
    if (const Status made = CreateRoutingQueueFolders(); !made) {
        Report("frmRoutingRules:cmdSave_Click", made.error());
    }
    if (present) Load();
    accept();
}

bool FrmRoutingRules::ValidateRules() {
    for (int rule = 0; rule < kRules; ++rule) {
        const QString number = txtNo_[rule]->text();
        if (number.isEmpty()) continue;
        if (cboCom_[rule]->currentText().isEmpty()) {
            host_.Boxes().Warn(this, "Select COM Port!");
            return false;
        }
        if (!number.startsWith('+')) {
            host_.Boxes().Warn(this,
                               "Please enter number (or part of number) in international "
                               "format.\r\n(eg. +914402)");
            txtNo_[rule]->clear();
            return false;
        }
    }
    return true;
}

std::string FrmRoutingRules::PortText(int rule) const {
    return Trim(cboCom_[rule]->currentText().toStdString());
}

// A rule is written whole or not at all: a number without a port, or a port without a
// number, is saved empty, in its own row.
Status FrmRoutingRules::WriteRules(const std::string& path) {
    std::array<std::string, kRules> numbers;
    std::array<std::string, kRules> ports;
    for (int rule = 0; rule < kRules; ++rule) {
        const std::string number = Trim(txtNo_[rule]->text().toStdString());
        const std::string port = PortText(rule);
        if (!number.empty() && !port.empty()) {
            numbers[rule] = number;
            ports[rule] = port;
        }
    }
    const std::string defaultPort = Trim(cboDCom_->currentText().toStdString());
    return UpdateXmlFile(path, [&](pugi::xml_node root) {
        SetChildTexts(root, "DCOM", defaultPort, NameMatch::Exact);
        for (int rule = 0; rule < kRules; ++rule) {
            const std::string n = std::to_string(rule + 1);
            SetChildTexts(root, "NR" + n, numbers[rule], NameMatch::Exact);
            SetChildTexts(root, "PR" + n, ports[rule], NameMatch::Exact);
        }
    });
}

Status FrmRoutingRules::CreateRoutingQueueFolders() {
    DataFolder data = LoadDataFolder(host_.InstallFolder(), IOPathChoice::Last);
    if (!data.error.empty()) return Error{data.error};
    // The main window uses the installation folder when SetPath.xml names none.
    if (data.folder.empty()) data.folder = host_.InstallFolder() + "/";
    if (const Status made = CreateFolders(data.folder, {"Msgs", "EMsg"}); !made) return made;
    if (IsDirectory(ResolvePath(data.folder, "Msgs/PortCOM0"))) return Ok();
    return CreatePortFolders(data.folder, PortKey(0), {PortFolder::Queue});
}

void FrmRoutingRules::Report(const char* handler, const std::string& description) {
    host_.ReportError(handler, Q(description));
}

}  // namespace tolvo::console
