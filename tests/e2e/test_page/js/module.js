// Module scripts load only when served with a JavaScript content type.
window.testPage.moduleRan = true;
