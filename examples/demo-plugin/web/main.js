// Greets the user once the host has loaded the panel.
document.addEventListener('DOMContentLoaded', () => {
  document.querySelector('h1').textContent += ` (${new Date().toLocaleDateString()})`;
});
