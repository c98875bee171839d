import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The setup guide: the page of `guide.page` over a footer with Back, the page
// dots and the forward button. Pages are made anew each time they show.
Item {
    id: root

    required property OnboardingModel guide
    readonly property PermissionsModel perms: guide.perms

    readonly property real footerInsetX: 24
    readonly property real footerInsetY: 16
    readonly property real dotSize: 7
    readonly property real dotSpacing: 7
    readonly property int fadeMs: 250
    readonly property int springMs: 400

    implicitWidth: 900
    implicitHeight: 620

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: pageLoader
            objectName: "onboardingPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: [welcomePage, fullDiskPage, vipPage, testPage, focusPage, allSetPage][root.guide.page]
            onLoaded: fadeIn.restart()

            NumberAnimation {
                id: fadeIn
                target: pageLoader.item
                property: "opacity"
                from: 0
                to: 1
                duration: root.guide.pageSprung ? root.springMs : root.fadeMs
                easing.type: root.guide.pageSprung ? Easing.OutBack : Easing.InOutQuad
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: root.footerInsetX
            Layout.rightMargin: root.footerInsetX
            Layout.topMargin: root.footerInsetY
            Layout.bottomMargin: root.footerInsetY

            Button {
                objectName: "backButton"
                text: "Back"
                opacity: root.guide.backEnabled ? 1 : 0
                enabled: root.guide.backEnabled
                onClicked: root.guide.back()
            }
            Item {
                Layout.fillWidth: true
            }
            Row {
                objectName: "pageDots"
                spacing: root.dotSpacing
                Accessible.role: Accessible.Indicator
                Accessible.name: root.guide.stepText

                Repeater {
                    model: root.guide.pageCount
                    Rectangle {
                        required property int index
                        width: root.dotSize
                        height: root.dotSize
                        radius: root.dotSize / 2
                        color: index === root.guide.page ? appearance.windowText
                            : Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.35)
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                id: forwardButton
                objectName: "forwardButton"
                text: root.guide.forwardLabel
                highlighted: root.guide.forwardIsDefault
                onClicked: root.guide.forward()
            }
        }
    }

    // Return presses the forward button, except where the page's own button holds it.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.guide.forwardIsDefault && !(root.guide.pageName === "fullDisk" && !root.perms.fullDiskAccess && root.perms.messagesFolderPresent)
        onActivated: root.guide.forward()
    }

    Component {
        id: welcomePage
        OnboardingWelcomePage {}
    }
    Component {
        id: fullDiskPage
        OnboardingFullDiskPage {
            guide: root.guide
        }
    }
    Component {
        id: vipPage
        OnboardingVipPage {
            page: root.guide.vipPage
            perms: root.perms
        }
    }
    Component {
        id: testPage
        OnboardingTestPage {
            page: root.guide.testPage
            perms: root.perms
        }
    }
    Component {
        id: focusPage
        OnboardingFocusPage {
            guide: root.guide
        }
    }
    Component {
        id: allSetPage
        OnboardingAllSetPage {
            guide: root.guide
        }
    }
}
