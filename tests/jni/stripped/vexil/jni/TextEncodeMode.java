package vexil.jni;

/** An older copy of the enumeration without the UTF-8 constants, to be found first. */
public enum TextEncodeMode {
    vxtemAnsi(1),
    vxtemUnicode(3);

    private final int val;

    TextEncodeMode(int val) {
        this.val = val;
    }

    public int getVal() {
        return val;
    }
}
